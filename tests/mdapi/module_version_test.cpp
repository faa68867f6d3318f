// The binding's module functions on the built shared library: its base from an address inside
// it, and its product version from what the module itself records (the version resource of the
// Windows DLL, the versioned file name of the Linux library), against the program that has none.
#include <gtest/gtest.h>

#include <cstring>

#include "mdapi/binding/md_binding.h"
#include "support/platform/platform.h"

namespace {

// An exported function of the public API (CMdApi::CreateMdApi), by its linker name.
constexpr char kExportedSymbol[] = "_ZN11ZorvantaAPI6CMdApi11CreateMdApiEPKcbb";
// The library's product version as the build records it.
constexpr char kLibraryVersion[] = "2.4.60627.0";

int FunctionOfThisProgram() { return 7; }

class ModuleVersionTest : public ::testing::Test {
  protected:
    void SetUp() override {
        library_ = plat::ModuleOpen(ZV_TEST_SHARED_LIBRARY);
        ASSERT_NE(library_, nullptr) << ZV_TEST_SHARED_LIBRARY;
        symbol_ = plat::ModuleSymbol(library_, kExportedSymbol);
        ASSERT_NE(symbol_, nullptr);
    }
    void TearDown() override { plat::ModuleClose(library_); }

    plat::Module* library_ = nullptr;
    void* symbol_ = nullptr;
};

TEST_F(ModuleVersionTest, TheLibraryReportsItsOwnProductVersion) {
    const void* base = GetModuleBase(symbol_);
    ASSERT_NE(base, nullptr);
    EXPECT_LE(base, symbol_);
    char out[256] = "unchanged";
    ASSERT_TRUE(GetProductVersion(base, out));
    EXPECT_STREQ(out, kLibraryVersion);
    EXPECT_STREQ(g_ProductVersion, kLibraryVersion);
}

TEST_F(ModuleVersionTest, TheProgramIsAnotherModuleWithoutAVersion) {
    const void* program = GetModuleBase(reinterpret_cast<const void*>(&FunctionOfThisProgram));
    ASSERT_NE(program, nullptr);
    EXPECT_NE(program, GetModuleBase(symbol_));
    char out[256] = "unchanged";
    EXPECT_FALSE(GetProductVersion(program, out));
    EXPECT_STREQ(out, "unchanged");
}

TEST(ModuleVersionEdgeTest, MissingModuleOrBufferGivesFalse) {
    char out[256] = "unchanged";
    EXPECT_EQ(GetModuleBase(nullptr), nullptr);
    EXPECT_FALSE(GetProductVersion(nullptr, out));
    EXPECT_STREQ(out, "unchanged");
    const void* program = GetModuleBase(reinterpret_cast<const void*>(&FunctionOfThisProgram));
    EXPECT_FALSE(GetProductVersion(program, nullptr));
    EXPECT_EQ(plat::ModuleOpen("no-such-library-here.so"), nullptr);
}

}  // namespace
