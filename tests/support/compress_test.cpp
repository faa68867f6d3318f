// LZO1X wrappers: round trip, corrupt input, output that does not fit.
#include "support/util/compress.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Checks the LZO1X wrappers on a repetitive text of 1500 quote-like records, 12 bytes each, 18,000
// in all. SetUp() compresses plain_ into packed_ once per test, and each test then hands packed_,
// or a damaged copy, to DecompressBuffer(). The length argument works both ways: it holds the
// output capacity on entry and the bytes produced on return, so it must be set again before each
// call. packed_ is trimmed to its exact length, since extra bytes after the end marker make
// decompression fail.
class CompressTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (int i = 0; i < 1500; ++i) plain_ += "IF2506|" + std::to_string(3900 + i % 17) + "|";
        packed_.resize(CompressBound(plain_.size()));
        size_t len = 0;
        ASSERT_TRUE(CompressBuffer(packed_.data(), &len, Bytes(plain_), static_cast<int>(plain_.size())));
        ASSERT_GT(len, 0u);
        ASSERT_LT(len, plain_.size());
        packed_.resize(len);
    }
    static const unsigned char* Bytes(const std::string& s) { return reinterpret_cast<const unsigned char*>(s.data()); }
    int PackedLen() const { return static_cast<int>(packed_.size()); }

    std::string plain_;
    std::vector<unsigned char> packed_;
};

TEST_F(CompressTest, RoundTrip) {
    // Filled with 0xAA so that the zero found just past the text must come from the call.
    std::vector<unsigned char> out(plain_.size() + 100, 0xAA);
    size_t len = out.size();
    ASSERT_TRUE(DecompressBuffer(out.data(), &len, packed_.data(), PackedLen()));
    ASSERT_EQ(len, plain_.size());
    EXPECT_EQ(std::string(out.begin(), out.begin() + static_cast<long>(len)), plain_);
    EXPECT_EQ(out[len], 0) << "the whole capacity is zeroed first";
}

TEST_F(CompressTest, OutputThatDoesNotFitFails) {
    // The buffer is larger than the capacity passed in, so an overrun lands in owned memory. The
    // text ends in '|', so a byte written at index 17,999 would not be 0.
    std::vector<unsigned char> out(plain_.size() + 16, 0);
    size_t len = plain_.size() - 1;
    EXPECT_FALSE(DecompressBuffer(out.data(), &len, packed_.data(), PackedLen()));
    EXPECT_LE(len, plain_.size() - 1);
    EXPECT_EQ(out[plain_.size() - 1], 0) << "nothing written beyond the capacity";
}

TEST_F(CompressTest, CorruptOrShortInputFails) {
    std::vector<unsigned char> out(plain_.size() + 16);
    std::vector<std::vector<unsigned char>> bad;
    bad.emplace_back(packed_.begin(), packed_.begin() + PackedLen() / 2);  // cut short
    bad.push_back(packed_);
    bad.back().push_back(0x11);  // trailing garbage after the end marker
    bad.emplace_back(64, 0xFF);  // noise
    std::vector<unsigned char> flipped = packed_;
    for (size_t i = 0; i < flipped.size(); i += 7) flipped[i] ^= 0x5A;
    bad.push_back(flipped);
    for (size_t k = 0; k < bad.size(); ++k) {
        size_t len = out.size();
        EXPECT_FALSE(DecompressBuffer(out.data(), &len, bad[k].data(), static_cast<int>(bad[k].size()))) << k;
    }
}

// A refused source length also sets the output length to 0, so a caller that looks only at the
// length sees no data. A null source, a null length pointer and a negative length for compression
// are refused too.
TEST_F(CompressTest, RefusesEmptyOrNegativeSource) {
    unsigned char out[16];
    for (int srcLen : {0, -1, -100000}) {
        size_t len = sizeof out;
        EXPECT_FALSE(DecompressBuffer(out, &len, packed_.data(), srcLen)) << srcLen;
        EXPECT_EQ(len, 0u);
    }
    size_t len = sizeof out;
    EXPECT_FALSE(DecompressBuffer(out, &len, nullptr, 4));
    EXPECT_FALSE(DecompressBuffer(out, nullptr, packed_.data(), 4));
    EXPECT_FALSE(CompressBuffer(out, &len, packed_.data(), -1));
}

}  // namespace
