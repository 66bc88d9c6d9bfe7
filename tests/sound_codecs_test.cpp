// Compressed WAVE, held against an independent decoder: a real recording
// from alsa-utils turned by sox into each codec Windows games ship, then
// decoded here and by sox; and MPEG audio inside WAVE, against the same
// MP3 on its own.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/sound/sound_decode.h"
#include "tests/test_support.h"

namespace tategaki {
namespace {

constexpr const char* kRecording = "/usr/share/sounds/alsa/Front_Center.wav";

std::vector<uint8_t> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct Decoded {
  int rate = 0, channels = 0;
  std::vector<float> samples;
  std::string why;
};

// Opens the decoder from the bytes alone and reads it to the end. A refusal leaves `samples` empty
// and the reason in `why`, which the failure messages print.
Decoded DecodeAll(std::vector<uint8_t> bytes) {
  Decoded out;
  auto decoder = OpenSoundDecoder(std::move(bytes), &out.why);
  if (!decoder) return out;
  out.rate = decoder->rate;
  out.channels = decoder->channels;
  out.samples.resize(decoder->totalFrames * decoder->channels);
  size_t done = 0;
  // Read counts frames while the buffer counts floats, so the offset is multiplied by the
  // channels: after 100 stereo frames the next write starts at float 200. A read of zero ends the
  // loop early, and the resize below then cuts the unfilled tail, which would otherwise pass for
  // decoded silence.
  while (done < decoder->totalFrames) {
    const size_t got = decoder->Read(out.samples.data() + done * out.channels, decoder->totalFrames - done);
    if (got == 0) break;
    done += got;
  }
  out.samples.resize(done * out.channels);
  return out;
}

bool Shell(const std::string& command) { return std::system((command + " 2>/dev/null").c_str()) == 0; }

TEST(CompressedWave, EveryCodecDecodesAsSoxDoes) {
  if (!std::filesystem::exists(kRecording) || !Shell("sox --version >/dev/null")) {
    GTEST_SKIP() << "sox or alsa-utils' recordings are not installed";
  }
  test::TempDir dir;
  struct Case {
    const char* name;
    const char* encoding;
    float tolerance;  // two decoders of one codec may round differently
  };
  // The tolerances are in full-scale units, where one 16-bit step is 1/32768, about 3e-5. So 2e-4
  // allows between six and seven steps, and 1e-6 allows far less than one. GSM full rate is an
  // 8000 Hz mono codec, hence its extra arguments.
  const Case cases[] = {
      {"ms-adpcm", "-e ms-adpcm", 2e-4f},   {"ima-adpcm", "-e ima-adpcm", 2e-4f},
      {"a-law", "-e a-law", 1e-6f},         {"u-law", "-e u-law", 1e-6f},
      {"gsm", "-e gsm-full-rate -r 8000 -c 1", 2e-4f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string coded = dir.path() + "/" + c.name + ".wav", reference = dir.path() + "/" + c.name + ".ref.wav";
    ASSERT_TRUE(Shell(std::string("sox ") + kRecording + " " + c.encoding + " " + coded));
    // The reference is made from the coded file, not from the recording. What the codec itself
    // loses is then in both results, and only a difference between the decoders can show.
    ASSERT_TRUE(Shell("sox " + coded + " -e floating-point -b 32 " + reference));
    const Decoded ours = DecodeAll(ReadFile(coded));
    const Decoded sox = DecodeAll(ReadFile(reference));
    ASSERT_FALSE(ours.samples.empty()) << ours.why;
    ASSERT_FALSE(sox.samples.empty()) << sox.why;
    EXPECT_EQ(ours.rate, sox.rate);
    EXPECT_EQ(ours.channels, sox.channels);
    // The length decides how long a played sound holds the script.
    EXPECT_NEAR(static_cast<double>(ours.samples.size()), static_cast<double>(sox.samples.size()), 0.001 * static_cast<double>(sox.samples.size()));
    double worst = 0, energy = 0;
    // The lengths may differ by the 0.1% allowed above, so only the common part is compared. The
    // energy sum is needed because two silent results would agree perfectly.
    for (size_t i = 0; i < std::min(ours.samples.size(), sox.samples.size()); ++i) {
      worst = std::max(worst, static_cast<double>(std::abs(ours.samples[i] - sox.samples[i])));
      energy += std::abs(ours.samples[i]);
    }
    EXPECT_LE(worst, c.tolerance);
    EXPECT_GT(energy, 100.0) << "the recording is heard, not silence";
  }
}

// MPEGLAYER3WAVEFORMAT: a 30-byte format chunk with tag 0x55, the MP3's
// frames as the data chunk.
std::vector<uint8_t> WrapInWave(const std::vector<uint8_t>& mp3, uint32_t rate, uint16_t channels) {
  // The four zeros after RIFF hold the place of the file size, which is filled in once the length
  // is known.
  std::vector<uint8_t> b = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' '};
  // Appends the low `n` bytes of `v`, lowest first, as RIFF wants them: put(30, 4) gives 30, 0, 0,
  // 0.
  auto put = [&b](uint32_t v, int n) {
    for (int i = 0; i < n; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
  };
  put(30, 4);
  put(0x55, 2);
  put(channels, 2);
  put(rate, 4);
  put(16000, 4);  // bytes a second at 128 kbit/s
  put(1, 2);
  put(0, 2);
  // The common fields up to and including this one take 18 bytes, and the 12 that follow make the
  // 30 declared as the chunk's size. Adding a field means changing both numbers.
  put(12, 2);  // the size of the fields that follow
  put(1, 2);   // MPEGLAYER3_ID_MPEG
  put(2, 4);   // MPEGLAYER3_FLAG_PADDING_OFF
  put(418, 2);
  put(1, 2);
  put(1393, 2);
  b.insert(b.end(), {'f', 'a', 'c', 't'});
  put(4, 4);
  // The fact chunk gives a length of zero samples, yet the test expects all of the MP3's, so a
  // decoder that believed this field would fail.
  put(0, 4);
  b.insert(b.end(), {'d', 'a', 't', 'a'});
  put(static_cast<uint32_t>(mp3.size()), 4);
  b.insert(b.end(), mp3.begin(), mp3.end());
  // The RIFF size leaves out the tag and the size field themselves. An 8-byte `mp3` makes a file
  // of 78 bytes, so 70 is stored.
  const uint32_t riff = static_cast<uint32_t>(b.size() - 8);
  for (int i = 0; i < 4; ++i) b[4 + i] = static_cast<uint8_t>(riff >> (8 * i));
  return b;
}

TEST(CompressedWave, MpegAudioInsideWaveDecodesAsTheBareMp3) {
  test::TempDir dir;
  if (!std::filesystem::exists(kRecording) ||
      !Shell(std::string("lame --quiet -b 128 ") + kRecording + " " + dir.path() + "/voice.mp3")) {
    GTEST_SKIP() << "lame or alsa-utils' recordings are not installed";
  }
  const std::vector<uint8_t> mp3 = ReadFile(dir.path() + "/voice.mp3");
  const Decoded bare = DecodeAll(mp3);
  ASSERT_FALSE(bare.samples.empty()) << bare.why;
  const Decoded wrapped = DecodeAll(WrapInWave(mp3, static_cast<uint32_t>(bare.rate), static_cast<uint16_t>(bare.channels)));
  EXPECT_EQ(wrapped.why, "");
  EXPECT_EQ(wrapped.rate, bare.rate);
  // Exact equality is right here: the wrapper only adds a header, so the same frames must give the
  // same floats.
  EXPECT_EQ(wrapped.samples, bare.samples);
}

TEST(CompressedWave, WhatCannotBeDecodedSaysWhy) {
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    const char* reason;
  };
  // A well-formed file in all but its format tag, 0x1234: mono, 8000 Hz, 8 bits, four bytes of
  // data. The refusal can therefore only come from the tag.
  const std::vector<uint8_t> noCodec = {'R', 'I', 'F', 'F', 40, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ',
                                        16, 0, 0, 0, 0x34, 0x12, 1, 0, 0x40, 0x1f, 0, 0, 0x40, 0x1f, 0, 0,
                                        1, 0, 8, 0, 'd', 'a', 't', 'a', 4, 0, 0, 0, 1, 2, 3, 4};
  const Case cases[] = {
      {"an unknown codec", noCodec, "a WAVE codec that cannot be decoded"},
      {"no data chunk", {'R', 'I', 'F', 'F', 4, 0, 0, 0, 'W', 'A', 'V', 'E'}, "without a format and a data chunk"},
      {"MPEG audio that is not", WrapInWave({1, 2, 3, 4, 5, 6, 7, 8}, 44100, 2), "MPEG audio in WAVE"},
      {"text", {'h', 'e', 'l', 'l', 'o', ',', ' ', 'w', 'o', 'r', 'l', 'd'}, "not a sound file"},
      {"a damaged Ogg", {'O', 'g', 'g', 'S', 0, 2, 0, 0, 0, 0, 0, 0}, "an Ogg stream"},
  };
  for (const Case& c : cases) {
    const Decoded decoded = DecodeAll(c.bytes);
    EXPECT_TRUE(decoded.samples.empty()) << c.what;
    EXPECT_NE(decoded.why.find(c.reason), std::string::npos) << c.what << ": " << decoded.why;
  }
}

}  // namespace
}  // namespace tategaki
