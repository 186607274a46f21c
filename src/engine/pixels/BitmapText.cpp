#include "engine/pixels/BitmapText.h"

#include "base/Errors.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>
#include <utility>

namespace tov::engine {

namespace {

struct FtLibraryCloser {
    void operator()(FT_Library lib) const { FT_Done_FreeType(lib); }
};
struct FtFaceCloser {
    void operator()(FT_Face face) const { FT_Done_Face(face); }
};
using FtLibrary = std::unique_ptr<std::remove_pointer_t<FT_Library>, FtLibraryCloser>;
using FtFace = std::unique_ptr<std::remove_pointer_t<FT_Face>, FtFaceCloser>;

constexpr int kTerminusSizes[] = {12, 14, 16, 18, 20, 22, 24, 28, 32};

// The strike AviSynth+ falls back to: the nearest size not above the one asked for.
int TerminusStrike(int size) {
    int best = kTerminusSizes[0];
    for (int s : kTerminusSizes) {
        if (s <= size) {
            best = s;
        }
    }
    return best;
}

// One code point per well-formed UTF-8 sequence; a byte that starts none stands for itself
// as a code no font has, so that it shows as a missing glyph and nothing is read past the end.
std::vector<char32_t> DecodeUtf8(std::string_view text) {
    std::vector<char32_t> codes;
    codes.reserve(text.size());
    constexpr char32_t kInvalid = 0xFFFFFFFF;
    std::size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        int extra = -1;
        char32_t code = 0;
        if (lead < 0x80) {
            extra = 0;
            code = lead;
        } else if ((lead & 0xE0) == 0xC0) {
            extra = 1;
            code = lead & 0x1F;
        } else if ((lead & 0xF0) == 0xE0) {
            extra = 2;
            code = lead & 0x0F;
        } else if ((lead & 0xF8) == 0xF0) {
            extra = 3;
            code = lead & 0x07;
        }
        bool ok = extra >= 0 && i + static_cast<std::size_t>(extra) < text.size();
        for (int k = 1; ok && k <= extra; ++k) {
            const auto next = static_cast<unsigned char>(text[i + static_cast<std::size_t>(k)]);
            ok = (next & 0xC0) == 0x80;
            code = (code << 6) | (next & 0x3F);
        }
        if (ok) {
            codes.push_back(code);
            i += static_cast<std::size_t>(extra) + 1;
        } else {
            codes.push_back(kInvalid);
            ++i;
        }
    }
    return codes;
}

// Lines as AviSynth+ splits them: at line feeds, a final line feed opening no new line.
std::vector<std::string_view> SplitLines(std::string_view text) {
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) {
            lines.push_back(text.substr(start));
            break;
        }
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

enum : std::uint8_t { kBackground = 0, kLit = 1, kHalo = 2 };

} // namespace

// The pixels of one line of text, with a halo border when asked for, and the part of it
// that falls inside the frame.
struct BitmapText::Layout {
    std::vector<std::uint8_t> mask; // rows x cols of kBackground / kLit / kHalo
    int cols = 0;
    int rows = 0;
    int x = 0;     // frame column of the first drawn pixel
    int y = 0;     // frame row of the first drawn row
    int col0 = 0;  // mask column drawn at x
    int row0 = 0;  // mask row drawn at y
    int width = 0; // drawn columns
    int rowEnd = 0;

    bool Empty() const { return width <= 0 || rowEnd <= row0; }
    // The mask at a frame position, background outside it.
    std::uint8_t At(int frameX, int frameY) const {
        const int c = frameX - x + col0;
        const int r = frameY - y + row0;
        if (c < 0 || c >= cols || r < 0 || r >= rows) {
            return kBackground;
        }
        return mask[static_cast<std::size_t>(r) * static_cast<std::size_t>(cols) +
                    static_cast<std::size_t>(c)];
    }
};

std::string BitmapText::TerminusPath(bool bold) {
    return bold ? "/usr/share/fonts/opentype/terminus/terminus-bold.otb"
                : "/usr/share/fonts/opentype/terminus/terminus-normal.otb";
}

std::shared_ptr<const BitmapText> BitmapText::Terminus(int size, bool bold) {
    static std::mutex mutex;
    static std::map<std::pair<int, bool>, std::shared_ptr<const BitmapText>> cache;
    const int strike = TerminusStrike(size);
    std::lock_guard<std::mutex> lock(mutex);
    auto& slot = cache[{strike, bold}];
    if (!slot) {
        slot = Load(TerminusPath(bold), strike);
    }
    return slot;
}

std::shared_ptr<const BitmapText> BitmapText::Load(const std::string& path, int size) {
    FT_Library rawLib = nullptr;
    if (FT_Init_FreeType(&rawLib) != 0) {
        throw Error("FreeType cannot be started to read the font " + path);
    }
    FtLibrary lib(rawLib);
    FT_Face rawFace = nullptr;
    if (FT_New_Face(lib.get(), path.c_str(), 0, &rawFace) != 0) {
        throw FileError("cannot read the font file " + path +
                        " (the Terminus bitmap font comes with the package fonts-terminus-otb)");
    }
    FtFace face(rawFace);
    int strike = -1;
    for (int i = 0; i < face->num_fixed_sizes; ++i) {
        if (face->available_sizes[i].height == size) {
            strike = i;
        }
    }
    if (strike < 0 || FT_Select_Size(face.get(), strike) != 0) {
        throw FileError("the font file " + path + " has no bitmap strike " + std::to_string(size) +
                        " pixels high");
    }
    std::shared_ptr<BitmapText> font(new BitmapText());
    font->cellHeight_ = size;
    const int ascent = static_cast<int>(face->size->metrics.ascender >> 6);

    auto render = [&](FT_UInt index, Glyph& glyph) {
        if (FT_Load_Glyph(face.get(), index, FT_LOAD_RENDER | FT_LOAD_TARGET_MONO) != 0) {
            return false;
        }
        const FT_GlyphSlot slot = face->glyph;
        const FT_Bitmap& bitmap = slot->bitmap;
        glyph.width = static_cast<int>(slot->advance.x >> 6);
        if (glyph.width <= 0 || glyph.width > 4 * size) {
            return false;
        }
        glyph.bits.assign(static_cast<std::size_t>(glyph.width) * static_cast<std::size_t>(size),
                          0);
        const int top = ascent - slot->bitmap_top;
        for (int r = 0; r < static_cast<int>(bitmap.rows); ++r) {
            const int row = top + r;
            if (row < 0 || row >= size) {
                continue;
            }
            const unsigned char* src =
                bitmap.buffer + static_cast<std::ptrdiff_t>(r) * bitmap.pitch;
            for (int c = 0; c < static_cast<int>(bitmap.width); ++c) {
                const int col = slot->bitmap_left + c;
                const bool on = bitmap.pixel_mode == FT_PIXEL_MODE_MONO
                                    ? ((src[c >> 3] >> (7 - (c & 7))) & 1) != 0
                                    : src[c] >= 128;
                if (on && col >= 0 && col < glyph.width) {
                    glyph.bits[static_cast<std::size_t>(row) * glyph.width + col] = 1;
                }
            }
        }
        return true;
    };

    FT_UInt index = 0;
    FT_ULong code = FT_Get_First_Char(face.get(), &index);
    while (index != 0) {
        Glyph glyph;
        if (render(index, glyph)) {
            font->cellWidth_ = std::max(font->cellWidth_, glyph.width);
            font->glyphs_.emplace(static_cast<char32_t>(code), std::move(glyph));
        }
        code = FT_Get_Next_Char(face.get(), code, &index);
    }
    // Characters the font lacks show its U+0000 picture (Terminus draws a dotted box there),
    // else its .notdef glyph.
    auto nul = font->glyphs_.find(0);
    if (nul != font->glyphs_.end()) {
        font->missing_ = nul->second;
    } else if (!render(0, font->missing_)) {
        font->missing_.width = font->cellWidth_;
        font->missing_.bits.assign(static_cast<std::size_t>(font->cellWidth_) * size, 0);
    }
    if (font->glyphs_.empty() || font->cellWidth_ <= 0) {
        throw FileError("the font file " + path + " has no glyphs " + std::to_string(size) +
                        " pixels high");
    }
    return font;
}

const BitmapText::Glyph& BitmapText::GlyphOf(char32_t code) const {
    auto it = glyphs_.find(code);
    return it != glyphs_.end() && code != 0 ? it->second : missing_;
}

std::vector<const BitmapText::Glyph*> BitmapText::GlyphsOf(std::string_view utf8) const {
    std::vector<const Glyph*> glyphs;
    for (char32_t code : DecodeUtf8(utf8)) {
        glyphs.push_back(&GlyphOf(code));
    }
    return glyphs;
}

int BitmapText::TextWidth(std::string_view utf8) const {
    int widest = 0;
    for (std::string_view line : SplitLines(utf8)) {
        int width = 0;
        for (const Glyph* g : GlyphsOf(line)) {
            width += g->width;
        }
        widest = std::max(widest, width);
    }
    return widest;
}

int BitmapText::LineCount(std::string_view utf8) {
    return static_cast<int>(SplitLines(utf8).size());
}

void BitmapText::DrawLine(EngineFrame& frame, int xAt, int yAt, std::string_view utf8,
                          const TextLook& look) const {
    std::vector<const Glyph*> glyphs = GlyphsOf(utf8);
    if (glyphs.empty()) {
        return;
    }
    const int frameWidth = frame.Width();
    const int frameHeight = frame.Height();
    const int halo = look.UseHalo ? 1 : 0;
    // Positions from scripts may be anywhere in int and texts long: 64 bits until clipped.
    std::int64_t x = xAt;
    std::int64_t y = yAt;
    std::int64_t total = 0;
    for (const Glyph* g : glyphs) {
        total += g->width;
    }

    // (x, y) is the keypad point of the text; from here on it is the top left of the cells.
    switch (look.Align) {
    case 2:
    case 5:
    case 8:
        x -= total / 2;
        break;
    case 3:
    case 6:
    case 9:
        x -= total - 1;
        break;
    default:
        break;
    }
    switch (look.Align) {
    case 1:
    case 2:
    case 3:
        y -= cellHeight_ - 1;
        break;
    case 7:
    case 8:
    case 9:
        break;
    default:
        y -= cellHeight_ / 2;
        break;
    }
    y -= halo;
    if (y >= frameHeight || y + cellHeight_ + 2 * halo <= 0) {
        return;
    }

    // Characters wholly right of the frame are left out, so that their halo never shows.
    while (!glyphs.empty() && total > frameWidth - x + glyphs.back()->width) {
        total -= glyphs.back()->width;
        glyphs.pop_back();
    }
    // So are those left of it but for the last two columns, which still reach the halo and
    // the chroma of the first column.
    std::size_t first = 0;
    while (first < glyphs.size() && x + glyphs[first]->width < -1) {
        x += glyphs[first]->width;
        total -= glyphs[first]->width;
        ++first;
    }
    glyphs.erase(glyphs.begin(), glyphs.begin() + static_cast<std::ptrdiff_t>(first));
    if (glyphs.empty()) {
        return;
    }
    // Within a few characters of the frame now.
    const int textWidth = static_cast<int>(total);
    int px = static_cast<int>(x);
    int py = static_cast<int>(y);

    Layout layout;
    layout.cols = textWidth + 2 * halo;
    layout.rows = cellHeight_ + 2 * halo;
    layout.mask.assign(static_cast<std::size_t>(layout.cols) * layout.rows, kBackground);
    int left = halo;
    for (const Glyph* g : glyphs) {
        for (int r = 0; r < cellHeight_; ++r) {
            for (int c = 0; c < g->width; ++c) {
                if (g->bits[static_cast<std::size_t>(r) * g->width + c] != 0) {
                    layout.mask[static_cast<std::size_t>(r + halo) * layout.cols + left + c] = kLit;
                }
            }
        }
        left += g->width;
    }
    if (halo != 0) {
        // The halo: every unlit pixel with a lit one among its eight neighbours.
        for (int r = 0; r < layout.rows; ++r) {
            for (int c = 0; c < layout.cols; ++c) {
                std::uint8_t& m = layout.mask[static_cast<std::size_t>(r) * layout.cols + c];
                if (m == kLit) {
                    continue;
                }
                for (int dr = -1; dr <= 1 && m == kBackground; ++dr) {
                    for (int dc = -1; dc <= 1; ++dc) {
                        const int rr = r + dr;
                        const int cc = c + dc;
                        if (rr >= 0 && rr < layout.rows && cc >= 0 && cc < layout.cols &&
                            layout.mask[static_cast<std::size_t>(rr) * layout.cols + cc] == kLit) {
                            m = kHalo;
                            break;
                        }
                    }
                }
            }
        }
    }

    // The part inside the frame. Left of it the text is cut where the edge falls, inside a
    // character if need be.
    int skipped = 0;
    if (px < 0) {
        skipped = -px;
        px = 0;
    }
    int width = textWidth - skipped;
    if (px + width > frameWidth) {
        width = frameWidth - px;
    }
    int col0 = skipped + halo;
    if (halo != 0) {
        // The halo's column left of the text when there is room for it; the one right of it
        // only when a column beyond it is left too.
        if (px > 0) {
            --px;
            --col0;
            ++width;
        }
        if (px + width + 1 < frameWidth) {
            ++width;
        }
    }
    int row0 = 0;
    int rowEnd = layout.rows;
    if (py > frameHeight - layout.rows) {
        rowEnd = frameHeight - py;
    }
    if (py < 0) {
        row0 = -py;
        py = 0;
    }
    layout.x = px;
    layout.y = py;
    layout.col0 = col0;
    layout.row0 = row0;
    layout.width = std::min(width, frameWidth - px);
    layout.rowEnd = rowEnd;
    if (layout.Empty()) {
        return;
    }
    Paint(frame, layout, look);
}

namespace {

std::uint8_t FadeLuma(std::uint8_t v) {
    return static_cast<std::uint8_t>(((v * 7) >> 3) + 2);
}
std::uint8_t FadeChroma(std::uint8_t v) {
    return static_cast<std::uint8_t>(((v * 7) >> 3) + 16);
}
std::uint8_t FadeRgb(std::uint8_t v) {
    return static_cast<std::uint8_t>((v * 7) >> 3);
}

// One subsampled chroma pair from the counts of lit and halo pixels it covers (weighted),
// out of `total`.
void MixChroma(std::uint8_t& u, std::uint8_t& v, int lit, int halo, int total, int shift,
               const TextLook& look) {
    if (!look.Fade && lit == 0 && halo == 0) {
        return;
    }
    const int cu = (look.Color >> 8) & 0xFF;
    const int cv = look.Color & 0xFF;
    const int hu = (look.Halo >> 8) & 0xFF;
    const int hv = look.Halo & 0xFF;
    if (lit == total) {
        u = static_cast<std::uint8_t>(cu);
        v = static_cast<std::uint8_t>(cv);
        return;
    }
    if (halo == total) {
        u = static_cast<std::uint8_t>(hu);
        v = static_cast<std::uint8_t>(hv);
        return;
    }
    const int bu = look.Fade ? FadeChroma(u) : u;
    const int bv = look.Fade ? FadeChroma(v) : v;
    const int rest = total - lit - halo;
    u = static_cast<std::uint8_t>((cu * lit + hu * halo + bu * rest + total / 2) >> shift);
    v = static_cast<std::uint8_t>((cv * lit + hv * halo + bv * rest + total / 2) >> shift);
}

} // namespace

void BitmapText::Paint(EngineFrame& frame, const Layout& layout, const TextLook& look) const {
    const PixelFormat format = frame.Format();
    const int rowCount = layout.rowEnd - layout.row0;

    // Full-resolution samples: one byte per pixel at `step`, lit / halo / faded.
    auto paintFull = [&](std::uint8_t* base, int pitch, int step, int color, int halo,
                         std::uint8_t (*fade)(std::uint8_t)) {
        for (int r = 0; r < rowCount; ++r) {
            const int fy = layout.y + r;
            std::uint8_t* row = base + static_cast<std::ptrdiff_t>(fy) * pitch;
            for (int c = 0; c < layout.width; ++c) {
                const int fx = layout.x + c;
                std::uint8_t& p = row[static_cast<std::ptrdiff_t>(fx) * step];
                const std::uint8_t m = layout.At(fx, fy);
                if (m == kLit) {
                    p = static_cast<std::uint8_t>(color);
                } else if (m == kHalo) {
                    p = static_cast<std::uint8_t>(halo);
                } else if (look.Fade) {
                    p = fade(p);
                }
            }
        }
    };

    // Subsampled chroma (4:2:2 when ySub is 1, 4:2:0 when 2): counts over the luma pixels a
    // sample stands for, 1-1 when centred, 1-2-1 across when beside the left luma sample.
    auto paintChroma = [&](std::uint8_t* uBase, std::uint8_t* vBase, int pitch, int step, int ySub,
                           int chromaWidth) {
        const int x0 = layout.x & ~1;
        const int extra = (layout.x & 1) != 0 ? 2 : 0;
        const int samples = (layout.width + extra + 1) / 2;
        const int y0 = ySub == 2 ? layout.y & ~1 : layout.y;
        const int chromaRows = (rowCount + ySub - 1) / ySub;
        const bool centred = look.ChromaCentred;
        const int total = (centred ? 2 : 4) * ySub;
        const int shift = (centred ? 1 : 2) + (ySub == 2 ? 1 : 0);
        for (int k = 0; k < chromaRows; ++k) {
            const int cy = y0 / ySub + k;
            std::uint8_t* uRow = uBase + static_cast<std::ptrdiff_t>(cy) * pitch;
            std::uint8_t* vRow = vBase + static_cast<std::ptrdiff_t>(cy) * pitch;
            for (int j = 0; j < samples; ++j) {
                const int cx = x0 / 2 + j;
                if (cx >= chromaWidth) {
                    break;
                }
                int lit = 0;
                int halo = 0;
                for (int dy = 0; dy < ySub; ++dy) {
                    const int fy = y0 + ySub * k + dy;
                    const int lx = 2 * cx;
                    auto count = [&](int fx, int weight) {
                        const std::uint8_t m = layout.At(fx, fy);
                        lit += m == kLit ? weight : 0;
                        halo += m == kHalo ? weight : 0;
                    };
                    if (centred) {
                        count(lx, 1);
                        count(lx + 1, 1);
                    } else {
                        count(lx - 1, 1);
                        count(lx, 2);
                        count(lx + 1, 1);
                    }
                }
                MixChroma(uRow[static_cast<std::ptrdiff_t>(cx) * step],
                          vRow[static_cast<std::ptrdiff_t>(cx) * step], lit, halo, total, shift,
                          look);
            }
        }
    };

    switch (format) {
    case PixelFormat::RGB32:
    case PixelFormat::RGB24: {
        const int step = format == PixelFormat::RGB32 ? 4 : 3;
        std::uint8_t* base = frame.Write(0);
        for (int channel = 0; channel < 3; ++channel) {
            const int shift = 8 * channel; // B, G, R
            paintFull(base + channel, frame.Pitch(0), step, (look.Color >> shift) & 0xFF,
                      (look.Halo >> shift) & 0xFF, FadeRgb);
        }
        break;
    }
    case PixelFormat::Y8:
    case PixelFormat::YV24:
    case PixelFormat::YV12:
        paintFull(frame.Write(0), frame.Pitch(0), 1, (look.Color >> 16) & 0xFF,
                  (look.Halo >> 16) & 0xFF, FadeLuma);
        if (format == PixelFormat::YV24) {
            paintFull(frame.Write(1), frame.Pitch(1), 1, (look.Color >> 8) & 0xFF,
                      (look.Halo >> 8) & 0xFF, FadeChroma);
            paintFull(frame.Write(2), frame.Pitch(2), 1, look.Color & 0xFF, look.Halo & 0xFF,
                      FadeChroma);
        } else if (format == PixelFormat::YV12) {
            paintChroma(frame.Write(1), frame.Write(2), frame.Pitch(1), 1, 2, frame.RowBytes(1));
        }
        break;
    case PixelFormat::YUY2:
        paintFull(frame.Write(0), frame.Pitch(0), 2, (look.Color >> 16) & 0xFF,
                  (look.Halo >> 16) & 0xFF, FadeLuma);
        paintChroma(frame.Write(0) + 1, frame.Write(0) + 3, frame.Pitch(0), 4, 1,
                    frame.Width() / 2);
        break;
    default:
        break;
    }
}

void BitmapText::Draw(EngineFrame& frame, int x, int y, std::string_view utf8,
                      const TextLook& look) const {
    const std::vector<std::string_view> lines = SplitLines(utf8);
    if (lines.empty()) {
        return;
    }
    const double pitch = cellHeight_ + look.LineSpacing / 8.0;
    const double more = static_cast<double>(lines.size()) - 1;
    // In double: many lines or a far position must not overflow.
    double top = y;
    switch (look.Align) {
    case 1:
    case 2:
    case 3:
        top -= std::trunc(pitch * more + 0.5);
        break;
    case 7:
    case 8:
    case 9:
        break;
    default:
        top -= std::trunc(pitch * more / 2.0 + 0.5);
        break;
    }
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const double line = static_cast<double>(i);
        const double lineY =
            top + cellHeight_ * line + std::trunc(look.LineSpacing / 8.0 * line + 0.5);
        // Lines further down only go further out of the frame (whatever their alignment).
        if (pitch >= 0 && lineY > frame.Height() + 2.0 * cellHeight_ + 2) {
            break;
        }
        if (lineY < -1e9 || lineY > 1e9) {
            continue;
        }
        DrawLine(frame, x, static_cast<int>(lineY), lines[i], look);
    }
}

} // namespace tov::engine
