// Ogg Vorbis writing through libvorbisenc, for the demo generator.
#include <vorbis/vorbisenc.h>

#include <cstdlib>
#include <cstring>

#include "platform/sound/sound_decode.h"

namespace tategaki {

// Turns interleaved 16-bit samples into a complete Ogg Vorbis file in memory. Samples pass as
// floats into the analysis state, come out as blocks, then as packets from the bitrate manager,
// and the Ogg stream gathers those into pages appended to the result. The three header packets
// must go in before any audio. Settings the encoder rejects give an empty result.
std::vector<uint8_t> EncodeOgg(std::span<const int16_t> samples, int rate, int channels, float quality) {
  std::vector<uint8_t> out;
  vorbis_info info;
  vorbis_info_init(&info);
  if (vorbis_encode_init_vbr(&info, channels, rate, quality) != 0) {
    vorbis_info_clear(&info);
    return out;
  }
  vorbis_comment comment;
  vorbis_comment_init(&comment);
  vorbis_dsp_state dsp;
  vorbis_block block;
  vorbis_analysis_init(&dsp, &info);
  vorbis_block_init(&dsp, &block);
  ogg_stream_state stream;
  // A fixed stream serial adds no variation between runs.
  ogg_stream_init(&stream, 20261216);
  // A page only points into the stream's own buffers, so its bytes are copied before the next call
  // on the stream.
  auto appendPage = [&out](const ogg_page& page) {
    out.insert(out.end(), page.header, page.header + page.header_len);
    out.insert(out.end(), page.body, page.body + page.body_len);
  };
  ogg_packet header, commentHeader, codebooks;
  vorbis_analysis_headerout(&dsp, &comment, &header, &commentHeader, &codebooks);
  ogg_stream_packetin(&stream, &header);
  ogg_stream_packetin(&stream, &commentHeader);
  ogg_stream_packetin(&stream, &codebooks);
  // Flushing forces out a part-filled page, so audio starts on a fresh page, as Vorbis in Ogg
  // requires.
  ogg_page page;
  while (ogg_stream_flush(&stream, &page) != 0) appendPage(page);

  const size_t frames = samples.size() / static_cast<size_t>(channels);
  constexpr size_t kChunk = 4096;
  // The <= allows one last pass with n == 0 to mark the end: 5000 frames go as 4096, 904, 0.
  for (size_t done = 0; done <= frames;) {
    const size_t n = std::min(kChunk, frames - done);
    if (n == 0) {
      vorbis_analysis_wrote(&dsp, 0);  // the end of the stream
    } else {
      float** buffer = vorbis_analysis_buffer(&dsp, static_cast<int>(n));
      for (size_t i = 0; i < n; ++i) {
        for (int c = 0; c < channels; ++c) buffer[c][i] = samples[(done + i) * channels + c] / 32768.0f;
      }
      vorbis_analysis_wrote(&dsp, static_cast<int>(n));
    }
    while (vorbis_analysis_blockout(&dsp, &block) == 1) {
      vorbis_analysis(&block, nullptr);
      vorbis_bitrate_addblock(&block);
      ogg_packet packet;
      while (vorbis_bitrate_flushpacket(&dsp, &packet) != 0) {
        ogg_stream_packetin(&stream, &packet);
        while (ogg_stream_pageout(&stream, &page) != 0) appendPage(page);
      }
    }
    if (n == 0) break;
    done += n;
  }
  while (ogg_stream_flush(&stream, &page) != 0) appendPage(page);
  // The block goes before the analysis state it belongs to, and info last, since that state refers
  // to it.
  ogg_stream_clear(&stream);
  vorbis_block_clear(&block);
  vorbis_dsp_clear(&dsp);
  vorbis_comment_clear(&comment);
  vorbis_info_clear(&info);
  return out;
}

}  // namespace tategaki
