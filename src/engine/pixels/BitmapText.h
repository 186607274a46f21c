#pragma once
// Text drawn into frames the way AviSynth+ draws it on Linux: the Terminus bitmap font (one
// strike per size, normal or bold), an optional one-pixel halo around every lit pixel, and
// subsampled chroma weighted by how many lit, halo and background pixels each sample covers.
#include "engine/EngineFrame.h"

#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace tov::engine {

// How a text is placed and coloured. Colours are in the frame's own terms: $RRGGBB for packed
// RGB, $YYUUVV for YUV (the caller converts).
struct TextLook {
    int Color = 0xFFFF00;
    int Halo = 0x000000;
    bool UseHalo = true;
    // Background under the text's cells darkened to 7/8 (luma towards 16, chroma towards 128).
    bool Fade = false;
    // Keypad position of (x, y) on the text: 7 top left ... 3 bottom right; 4..6 put y at
    // the middle of the cell. Anything else counts as 4.
    int Align = 7;
    // Extra space between lines in 1/8 pixel.
    int LineSpacing = 0;
    // Subsampled chroma centred between its luma samples; otherwise beside the left one.
    bool ChromaCentred = false;
};

class BitmapText {
public:
    // The installed Terminus font in the strike AviSynth+ would pick for a size (12 ... 32:
    // the nearest not larger, 12 for anything smaller), loaded once per strike.
    static std::shared_ptr<const BitmapText> Terminus(int size, bool bold);
    // A bitmap strike of the given pixel height from a font file. Throws FileError naming the
    // file when it is missing or has no such strike.
    static std::shared_ptr<const BitmapText> Load(const std::string& path, int size);
    // Where the Terminus files are looked for.
    static std::string TerminusPath(bool bold);

    int CellWidth() const { return cellWidth_; }
    int CellHeight() const { return cellHeight_; }
    bool HasGlyph(char32_t code) const { return glyphs_.count(code) != 0; }
    // The width of the widest line (lines split at line feeds), as AviSynth+ sizes a
    // MessageClip, and the number of lines.
    int TextWidth(std::string_view utf8) const;
    static int LineCount(std::string_view utf8);

    // Draws one line: line feeds are characters like any other (shown as missing glyphs).
    void DrawLine(EngineFrame& frame, int x, int y, std::string_view utf8,
                  const TextLook& look) const;
    // Draws lines split at line feeds (a final line feed adds no line), one cell height
    // apart plus the look's spacing; bottom and middle alignments move the whole block.
    void Draw(EngineFrame& frame, int x, int y, std::string_view utf8, const TextLook& look) const;

private:
    struct Glyph {
        int width = 0;
        std::vector<std::uint8_t> bits; // width x cell height, 1 lit
    };
    struct Layout;

    BitmapText() = default;
    const Glyph& GlyphOf(char32_t code) const;
    std::vector<const Glyph*> GlyphsOf(std::string_view utf8) const;
    void Paint(EngineFrame& frame, const Layout& layout, const TextLook& look) const;

    int cellWidth_ = 0;
    int cellHeight_ = 0;
    std::unordered_map<char32_t, Glyph> glyphs_;
    Glyph missing_;
};

} // namespace tov::engine
