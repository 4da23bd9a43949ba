/*
 * Decodes GIF87a and GIF89a data in one forward pass over its blocks, using a cursor that never
 * reads past the end of the data. The header sets the logical screen size and an optional global
 * colour table. Each graphic control extension is held until the next image descriptor uses it.
 * Each frame's LZW data is expanded into colour indices and drawn onto one shared RGBA canvas, and
 * the canvas as it stands then becomes a frame. Size, frame-count and total-pixel limits are
 * checked before a frame's data is read, and the first failure reason is kept and returned.
 */
#include "platform/ImageIO/GifDecoder.h"

#include <cstring>
#include <span>

#include "platform/ImageIO/GifLzwDecoder.h"

namespace platform {
namespace {

constexpr uint8_t kExtensionIntroducer = 0x21;
constexpr uint8_t kImageSeparator = 0x2c;
constexpr uint8_t kTrailer = 0x3b;
constexpr uint8_t kGraphicControlLabel = 0xf9;
constexpr uint8_t kColourTableFlag = 0x80;
constexpr uint8_t kInterlaceFlag = 0x40;
constexpr size_t kSignatureLength = 6;

// What happens to a frame's area before the next frame is drawn.
enum class Disposal { keep, clear, restorePrevious };

// The graphic control extension that applies to the next frame.
struct GraphicControl {
  double delay = 0;
  std::optional<uint8_t> transparentIndex;
  Disposal disposal = Disposal::keep;
};

struct FrameRect {
  size_t left = 0;
  size_t top = 0;
  size_t width = 0;
  size_t height = 0;
};

// Reads little-endian fields and never past the end.
class ByteCursor {
 public:
  explicit ByteCursor(std::span<const uint8_t> bytes) : bytes_(bytes) {}

  bool read(uint8_t& value) {
    if (position_ == bytes_.size()) return false;
    value = bytes_[position_++];
    return true;
  }
  bool read(uint16_t& value) {
    uint8_t low = 0;
    uint8_t high = 0;
    if (!read(low) || !read(high)) return false;
    // Little-endian: the bytes 0x34 then 0x12 give 0x1234.
    value = static_cast<uint16_t>(low | high << 8);
    return true;
  }
  std::optional<std::span<const uint8_t>> take(size_t count) {
    // position_ never exceeds the size, so this subtraction cannot wrap; a count past the end
    // consumes nothing.
    if (bytes_.size() - position_ < count) return std::nullopt;
    auto taken = bytes_.subspan(position_, count);
    position_ += count;
    return taken;
  }

 private:
  std::span<const uint8_t> bytes_;
  size_t position_ = 0;
};

// The destination row of each decoded row: interlaced frames store every 8th row from 0, every
// 8th from 4, every 4th from 2, then every 2nd from 1.
std::vector<size_t> rowOrder(size_t height, bool interlaced) {
  // For an interlaced height of 10 the order is 0, 8, 4, 2, 6, 1, 3, 5, 7, 9, so decoded row 2
  // lands on screen row 4.
  std::vector<size_t> rows;
  rows.reserve(height);
  if (!interlaced) {
    for (size_t row = 0; row < height; ++row) rows.push_back(row);
    return rows;
  }
  const std::pair<size_t, size_t> passes[] = {{0, 8}, {4, 8}, {2, 4}, {1, 2}};
  for (auto [start, step] : passes) {
    for (size_t row = start; row < height; row += step) rows.push_back(row);
  }
  return rows;
}

bool isSignature(std::span<const uint8_t> bytes) {
  return bytes.size() >= kSignatureLength && (std::memcmp(bytes.data(), "GIF87a", kSignatureLength) == 0 ||
                                              std::memcmp(bytes.data(), "GIF89a", kSignatureLength) == 0);
}

// One pass over the file, drawing each frame onto the logical screen.
class GifReader {
 public:
  GifReader(const Data& data, bool firstFrameOnly) : cursor_({data.data(), data.size()}), firstFrameOnly_(firstFrameOnly) {}

  GifDecodeResult read() {
    // failure_ holds the reason set by the first fail() call on the path that stopped reading.
    if (!readBlocks()) return std::move(failure_);
    return GifAnimation{width_, height_, std::move(frames_)};
  }

 private:
  bool readBlocks() {
    if (!readHeader()) return false;
    for (;;) {
      uint8_t introducer = 0;
      if (!cursor_.read(introducer)) return fail("the file ends before its trailer");
      // A trailer ends the file successfully only if at least one frame was decoded.
      if (introducer == kTrailer) return !frames_.empty() || fail("the file holds no image");
      if (introducer == kExtensionIntroducer) {
        if (!readExtension()) return false;
      } else if (introducer == kImageSeparator) {
        if (!readFrame()) return false;
        // With firstFrameOnly_ the rest of the file is never read, so a trailer is not required.
        if (firstFrameOnly_) return true;
      } else {
        return fail("unknown block type " + std::to_string(introducer));
      }
    }
  }

  // Always returns false, so callers can write "return fail(...)".
  bool fail(std::string reason) {
    failure_ = std::move(reason);
    return false;
  }

  bool readHeader() {
    auto signature = cursor_.take(kSignatureLength);
    if (!signature || !isSignature(*signature)) return fail("not a GIF file");
    uint16_t width = 0;
    uint16_t height = 0;
    uint8_t flags = 0;
    // The background colour and pixel aspect ratio are not used: the screen starts transparent.
    if (!cursor_.read(width) || !cursor_.read(height) || !cursor_.read(flags) || !cursor_.take(2)) {
      return fail("the file ends inside its header");
    }
    // A zero side is refused here, before any colour table is read.
    if (width == 0 || height == 0) return fail("the logical screen is empty");
    width_ = width;
    height_ = height;
    // Both sides are at most 65535, so this product fits in size_t and is compared before any
    // canvas memory is taken.
    if (width_ * height_ > GifDecoder::kMaxPixelCount) return fail("the logical screen is too large");
    return readColourTable(flags, globalColours_);
  }

  bool readColourTable(uint8_t flags, std::vector<uint8_t>& colours) {
    if (!(flags & kColourTableFlag)) return true;
    // The low three bits n give 2^(n+1) colours of three bytes each: n = 0 gives 6 bytes, n = 7
    // gives 768 bytes (256 colours).
    auto table = cursor_.take(size_t{3} << ((flags & 0x07) + 1));
    if (!table) return fail("the file ends inside a colour table");
    colours.assign(table->begin(), table->end());
    return true;
  }

  // Concatenates length-prefixed blocks until a zero length; an extension or frame body can span
  // many blocks.
  bool readSubBlocks(std::vector<uint8_t>& bytes) {
    for (;;) {
      uint8_t length = 0;
      if (!cursor_.read(length)) return fail("the file ends inside a data block");
      if (length == 0) return true;
      auto block = cursor_.take(length);
      if (!block) return fail("the file ends inside a data block");
      bytes.insert(bytes.end(), block->begin(), block->end());
    }
  }

  bool readExtension() {
    uint8_t label = 0;
    std::vector<uint8_t> body;
    if (!cursor_.read(label)) return fail("the file ends inside an extension");
    if (!readSubBlocks(body)) return false;
    // Extensions other than graphic control are read in full, so the cursor lands on the next
    // block, and are then dropped.
    if (label != kGraphicControlLabel) return true;
    if (body.size() < 4) return fail("a graphic control extension is too short");
    GraphicControl control;
    // Disposal method bits: 2 clears the frame's area, 3 restores the earlier screen, and any
    // other value keeps the drawing.
    uint8_t disposal = (body[0] >> 2) & 0x07;
    control.disposal = disposal == 2 ? Disposal::clear : disposal == 3 ? Disposal::restorePrevious : Disposal::keep;
    // The delay is stored in hundredths of a second: 10 gives 0.1 seconds.
    control.delay = (body[1] | body[2] << 8) / 100.0;
    if (body[0] & 0x01) control.transparentIndex = body[3];
    // A later graphic control before the same image replaces an earlier one.
    control_ = control;
    return true;
  }

  bool readFrame() {
    uint16_t left = 0;
    uint16_t top = 0;
    uint16_t width = 0;
    uint16_t height = 0;
    uint8_t flags = 0;
    if (!cursor_.read(left) || !cursor_.read(top) || !cursor_.read(width) || !cursor_.read(height) ||
        !cursor_.read(flags)) {
      return fail("the file ends inside an image descriptor");
    }
    FrameRect rect{left, top, width, height};
    // Each side is at most 65535, so the product cannot overflow size_t.
    size_t framePixels = rect.width * rect.height;
    if (framePixels > GifDecoder::kMaxPixelCount) return fail("a frame is too large");
    if (frames_.size() == GifDecoder::kMaxFrameCount) return fail("the file holds too many frames");
    // Each frame costs its own pixels plus one full screen, because each frame is stored as a
    // whole screen image: a 10x10 frame on a 100x100 screen costs 10100.
    size_t cost = framePixels + width_ * height_;
    if (cost > pixelBudget_) return fail("the frames hold too many pixels in total");
    pixelBudget_ -= cost;

    // A local table replaces the global one for this frame only.
    std::vector<uint8_t> localColours;
    if (!readColourTable(flags, localColours)) return false;
    const auto& colours = localColours.empty() ? globalColours_ : localColours;
    if (colours.empty()) return fail("a frame has no colour table");
    uint8_t minimumCodeSize = 0;
    std::vector<uint8_t> codes;
    if (!cursor_.read(minimumCodeSize)) return fail("the file ends inside a frame");
    if (!readSubBlocks(codes)) return false;
    // The decoder yields exactly framePixels indices or nothing, so draw() can index every
    // position in the frame's rectangle.
    auto indices = GifLzwDecoder::decode(codes, minimumCodeSize, framePixels);
    if (!indices) return fail("a frame's image data is invalid or incomplete");

    // Allocated only once a frame decoded, so a header alone cannot claim the memory.
    if (canvas_.empty()) canvas_.assign(width_ * height_ * CGImage::kBytesPerPixel, 0);
    // A frame with no graphic control gets no delay, no transparency and keep disposal.
    auto control = control_.value_or(GraphicControl{});
    // A graphic control applies to one frame only.
    control_.reset();
    std::vector<uint8_t> beforeFrame;
    // The snapshot is taken before drawing so that restore-previous returns the canvas to its
    // state before this frame.
    if (control.disposal == Disposal::restorePrevious) beforeFrame = canvas_;
    draw(rect, rowOrder(rect.height, flags & kInterlaceFlag), *indices, colours, control.transparentIndex);
    // The stored frame shows this frame's drawing; disposal changes only the canvas that the next
    // frame is drawn on.
    frames_.push_back({std::make_shared<CGImage>(width_, height_, canvas_), control.delay});
    if (control.disposal == Disposal::clear) clear(rect);
    if (control.disposal == Disposal::restorePrevious) canvas_ = std::move(beforeFrame);
    return true;
  }

  // Parts of the frame outside the logical screen, transparent pixels and indices past the colour
  // table leave the screen as it was.
  void draw(const FrameRect& rect, const std::vector<size_t>& rows, const std::vector<uint8_t>& indices,
            const std::vector<uint8_t>& colours, std::optional<uint8_t> transparentIndex) {
    for (size_t sourceRow = 0; sourceRow < rect.height; ++sourceRow) {
      // rows maps decode order to frame rows, which undoes interlacing.
      size_t y = rect.top + rows[sourceRow];
      if (y >= height_) continue;
      for (size_t column = 0; column < rect.width && rect.left + column < width_; ++column) {
        uint8_t index = indices[sourceRow * rect.width + column];
        // With a two-colour table of 6 bytes, index 2 needs byte 8 and is skipped.
        if (index == transparentIndex || size_t{index} * 3 + 2 >= colours.size()) continue;
        uint8_t* pixel = &canvas_[(y * width_ + rect.left + column) * CGImage::kBytesPerPixel];
        std::memcpy(pixel, &colours[size_t{index} * 3], 3);
        // Drawn pixels are opaque; untouched ones keep the zero (transparent) start of the canvas.
        pixel[3] = 255;
      }
    }
  }

  // Clips to the screen just as draw() does, so an offscreen part of the frame is ignored.
  void clear(const FrameRect& rect) {
    for (size_t y = rect.top; y < rect.top + rect.height && y < height_; ++y) {
      for (size_t x = rect.left; x < rect.left + rect.width && x < width_; ++x) {
        std::memset(&canvas_[(y * width_ + x) * CGImage::kBytesPerPixel], 0, CGImage::kBytesPerPixel);
      }
    }
  }

  ByteCursor cursor_;
  bool firstFrameOnly_;
  size_t width_ = 0;
  size_t height_ = 0;
  std::vector<uint8_t> globalColours_;
  // Set by a graphic control extension and consumed by the next frame.
  std::optional<GraphicControl> control_;
  // RGBA screen of width_ times height_ pixels; it stays empty until the first frame has decoded.
  std::vector<uint8_t> canvas_;
  std::vector<GifFrame> frames_;
  // Counts down as frames are accepted; see the cost in readFrame.
  size_t pixelBudget_ = GifDecoder::kMaxTotalPixelCount;
  std::string failure_;
};

}  // namespace

// Reads every frame up to the trailer.
GifDecodeResult GifDecoder::decode(const Data& data) { return GifReader(data, false).read(); }

GifDecodeResult GifDecoder::decodeFirstFrame(const Data& data) { return GifReader(data, true).read(); }

// Checks only the six signature bytes, not the rest of the header.
bool GifDecoder::hasSignature(const Data& data) { return isSignature({data.data(), data.size()}); }

}  // namespace platform
