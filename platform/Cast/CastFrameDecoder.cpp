/*
 * Reassembles length-prefixed frames from chunks of any size. It keeps a read offset into one
 * buffer, so complete frames are decoded in place and the read bytes are removed only at
 * compaction.
 */
#include "platform/Cast/CastFrameDecoder.h"

#include <cstdint>

#include "platform/Cast/CastMessageCodec.h"
#include "platform/Foundation/Log.h"

namespace platform {

bool CastFrameDecoder::append(std::string_view bytes, const MessageHandler& onMessage) {
  if (failed_) return false;
  buffer_.append(bytes);
  for (;;) {
    size_t available = buffer_.size() - consumed_;
    if (available < CastMessageCodec::kLengthPrefixSize) break;
    const auto* prefix = reinterpret_cast<const unsigned char*>(buffer_.data() + consumed_);
    // The prefix is big-endian: the bytes 00 00 01 00 give a 256-byte envelope.
    uint32_t length = (uint32_t{prefix[0]} << 24) | (uint32_t{prefix[1]} << 16) | (uint32_t{prefix[2]} << 8) | prefix[3];
    if (length > CastMessageCodec::kMaximumMessageLength) {
      NSLog("Cast: frame length " + std::to_string(length) + " exceeds " +
            std::to_string(CastMessageCodec::kMaximumMessageLength) + " bytes; the stream is dropped");
      failed_ = true;
      buffer_.clear();
      consumed_ = 0;
      return false;
    }
    // An incomplete envelope stops the loop with its prefix still unread, so the next append reads
    // the length again.
    if (available - CastMessageCodec::kLengthPrefixSize < length) break;
    std::string_view envelope(buffer_.data() + consumed_ + CastMessageCodec::kLengthPrefixSize, length);
    // The frame counts as consumed before decoding, so a malformed envelope is skipped rather than
    // retried.
    consumed_ += CastMessageCodec::kLengthPrefixSize + length;
    if (auto message = CastMessageCodec::decodeMessage(envelope)) {
      onMessage(std::move(*message));
    } else {
      NSLog("Cast: dropped a malformed message: " + message.error());
    }
  }
  // Keeps the buffer from growing by what was already read.
  if (consumed_ > 0 && consumed_ * 2 >= buffer_.size()) {
    buffer_.erase(0, consumed_);
    consumed_ = 0;
  }
  return true;
}

}  // namespace platform
