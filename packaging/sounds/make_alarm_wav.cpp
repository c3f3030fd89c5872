// Writes the project's alarm sound: 0.6 s of a two-tone warble (880 Hz and 660 Hz, 0.15 s
// each), 16-bit mono PCM at 22050 Hz, each tone faded in and out over 5 ms so that it does
// not click. Shorter than the alarm step's second, so a raised alarm is heard once a second.
//
// Usage: make_alarm_wav OUTPUT.wav

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <numbers>
#include <string>
#include <vector>

namespace {

constexpr int kRate = 22050;      // samples per second
constexpr double kTone = 0.15;    // seconds per tone
constexpr int kTones = 4;         // high, low, high, low
constexpr double kFade = 0.005;   // seconds
constexpr double kLevel = 0.6;    // of full scale

void put16(std::string& out, std::uint16_t v) {
  out += static_cast<char>(v & 0xFF);
  out += static_cast<char>(v >> 8);
}

void put32(std::string& out, std::uint32_t v) {
  put16(out, static_cast<std::uint16_t>(v & 0xFFFF));
  put16(out, static_cast<std::uint16_t>(v >> 16));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s OUTPUT.wav\n", argv[0]);
    return 2;
  }
  const int perTone = static_cast<int>(kTone * kRate);
  const int fade = static_cast<int>(kFade * kRate);
  std::vector<std::int16_t> samples;
  for (int tone = 0; tone < kTones; ++tone) {
    const double frequency = tone % 2 == 0 ? 880.0 : 660.0;
    for (int i = 0; i < perTone; ++i) {
      const double envelope = std::min({1.0, static_cast<double>(i) / fade, static_cast<double>(perTone - 1 - i) / fade});
      const double v = kLevel * envelope * std::sin(2 * std::numbers::pi * frequency * i / kRate);
      samples.push_back(static_cast<std::int16_t>(std::lround(v * 32767)));
    }
  }

  const auto dataBytes = static_cast<std::uint32_t>(samples.size() * 2);
  std::string wav = "RIFF";
  put32(wav, 36 + dataBytes);
  wav += "WAVEfmt ";
  put32(wav, 16);           // format chunk size
  put16(wav, 1);            // PCM
  put16(wav, 1);            // mono
  put32(wav, kRate);
  put32(wav, kRate * 2);    // bytes per second
  put16(wav, 2);            // bytes per frame
  put16(wav, 16);           // bits per sample
  wav += "data";
  put32(wav, dataBytes);
  for (std::int16_t s : samples) put16(wav, static_cast<std::uint16_t>(s));

  std::ofstream out(argv[1], std::ios::binary);
  out.write(wav.data(), static_cast<std::streamsize>(wav.size()));
  out.close();
  if (!out) {
    std::fprintf(stderr, "%s: cannot write %s\n", argv[0], argv[1]);
    return 1;
  }
  return 0;
}
