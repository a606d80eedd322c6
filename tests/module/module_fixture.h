// Shared set-up of the module tests: a sim PC whose DOS directory is a fresh folder, the
// recording sound device, and helpers to load built S3M files and to run the player.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>

#include "module/module.h"
#include "module/player.h"
#include "module/s3m_loader.h"
#include "platform/runtime/runtime.h"
#include "sound/memory.h"
#include "tests/support/recording_device.h"
#include "tests/support/s3m_builder.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/test_machine.h"

class ModuleTest : public ::testing::Test {
 protected:
  explicit ModuleTest(std::uint16_t output_mode = sound::MODE_STEREO | sound::MODE_16BIT)
      : output_mode_(output_mode) {}

  void SetUp() override {
    MachineConfig config;
    config.dos_dir = dir_.string();
    machine_ = std::make_unique<TestMachine>(config);
    sound::memory_init();
    device_ = std::make_unique<RecordingDevice>(output_mode_);
  }

  void TearDown() override {
    device_.reset();
    machine_.reset();
  }

  void write_file(const std::string& name, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(dir_ / name, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
  }

  mod::Module* load(const std::vector<std::uint8_t>& bytes) {
    write_file("test.s3m", bytes);
    mod::s3m_load("test.s3m", module_);
    return mod::record<mod::Module>(module_);
  }
  mod::Module* load(const S3mBuilder& b) { return load(b.build()); }

  // Loads a file that must fail; returns the exit code, with the program's output in `output`.
  std::optional<int> load_failure(const std::vector<std::uint8_t>& bytes,
                                  std::string* output = nullptr) {
    write_file("test.s3m", bytes);
    (*machine_)->note_screen_cleared();  // keep only what this load writes
    try {
      mod::s3m_load("test.s3m", module_);
    } catch (const ProgramExit& e) {
      if (output != nullptr) *output = (*machine_)->stdout_transcript();
      return e.code;
    }
    return std::nullopt;
  }

  // Loads the song, starts the player on it and forgets the calls made so far.
  mod::Module* start(const S3mBuilder& b) {
    mod::Module* mod = load(b);
    mod::player_init();
    mod::player_start(module_);
    device_->clear_calls();
    return mod;
  }

  void ticks(int n) {
    for (int i = 0; i < n; ++i) mod::player_tick();
  }
  // Runs the row's `speed` ticks; the first call runs row 0.
  void rows(int n) { ticks(n * mod::player.speed); }

  mod::ChannelState& channel(int ch) { return *mod::channel_state(static_cast<std::uint16_t>(ch)); }
  RecordingDevice& device() { return *device_; }
  std::uint8_t* pattern_bytes(mod::Module* mod, int pattern) {
    return (*machine_)->host_ptr(
        mod::record_at<mod::PatternRecord>(mod->pattern_table, pattern)->data);
  }

  ScratchDir scratch_{"module"};
  const std::filesystem::path& dir_ = scratch_.path();
  std::uint16_t output_mode_;
  std::unique_ptr<TestMachine> machine_;
  std::unique_ptr<RecordingDevice> device_;
  FarPtr module_{};
};
