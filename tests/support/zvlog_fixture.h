// The CZVLog test fixture: a temp folder of its own, today's file names, raw file bytes.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/log/zlg_format.h"
#include "support/platform/platform.h"
#include "support/log/zvlog.h"

class ZVLogTest : public ::testing::Test {
  protected:
    void SetUp() override {
        static int counter = 0;
        dir_ = std::filesystem::temp_directory_path() /
               ("zvlog_test_" + std::to_string(plat::ProcessId()) + "_" + std::to_string(++counter));
        std::filesystem::create_directories(dir_);
        dirText_ = dir_.string() + "/";
    }
    void TearDown() override {
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }

    // The name the writer gives today's file of the given sequence.
    std::string TodayName(int seq) const {
        plat::LocalTimeParts parts{};
        plat::LocalTime(plat::WallSeconds(), &parts);
        char buf[64];
        std::snprintf(buf, sizeof(buf), "T_%04d%02d%02d_%d.zlg", parts.year, parts.month, parts.day, seq);
        return dirText_ + buf;
    }

    bool OpenWriter(CZVLog* log) {
        return log->SetFileNames(dirText_.c_str(), "T_", ".zlg") && log->Open(nullptr);
    }

    static std::vector<char> Bytes(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::vector<char>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }

    static void WriteBytes(const std::string& path, const std::vector<char>& bytes) {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }

    // Rewrites the header of an existing file through the layout functions.
    static void PatchHeader(const std::string& path, void (*patch)(zlg::Header*)) {
        std::vector<char> bytes = Bytes(path);
        ASSERT_GE(bytes.size(), zlg::kHeaderSize);
        zlg::Header h;
        ASSERT_TRUE(zlg::UnscrambleHeader(reinterpret_cast<uint8_t*>(bytes.data()), &h));
        patch(&h);
        zlg::ScrambleHeader(h, reinterpret_cast<uint8_t*>(bytes.data()));
        WriteBytes(path, bytes);
    }

    std::filesystem::path dir_;
    std::string dirText_;
};
