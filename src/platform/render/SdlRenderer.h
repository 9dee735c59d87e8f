#pragma once
// Draws a DrawList with an SDL renderer (a window's, or the software renderer of an offscreen surface).
// Pictures (PNG, SVG and whatever else SDL_image reads) are decoded once per renderer and kept as textures;
// text is drawn with SDL_ttf, by default with a font that covers Japanese, Korean and Chinese.
// Coordinates: the list is in y-up screen pixels; a Viewport maps them into the renderer's y-down output
// (scale and letterbox offset).
#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <unordered_map>
#include <vector>

#include "platform/render/DrawList.h"

struct SDL_Renderer;
struct SDL_Surface;
struct SDL_Texture;
struct SDL_FRect;
typedef struct _TTF_Font TTF_Font;

namespace zr {

// Where the screen lands in the output: output pixel = offset + screen pixel * scale (y flipped).
struct Viewport {
  float offsetX = 0, offsetY = 0;
  float scale = 1;
  // The largest centred area of aspect screenW:screenH inside an output of outW x outH (letterboxing).
  static Viewport Fit(int screenW, int screenH, int outW, int outH);
  // Output pixel (y down) -> screen pixel (y up) for a screen of the given height.
  Vec2 ToScreen(Vec2 output, int screenH) const;
};

struct RenderStats {
  int64_t frames = 0;
  int64_t targetUploads = 0;       // render target pictures copied to the output device (once per change)
  int64_t particlesDrawn = 0;
  int64_t pictureDecodes = 0;      // files decoded into textures (once per file per renderer)
  int64_t pictureFailures = 0;     // files that could not be read (reported once each)
  int64_t textRasterisations = 0;  // texts laid out and rasterised (cached while they stay unchanged)
  int64_t commandsDrawn = 0;
};

// SVG pictures being drawn on worker threads ahead of the frame that shows them (TextureCache::StartDrawing);
// destroying it waits for the workers and drops what they drew.
struct PictureJobs;
struct PicturePixels;
struct PictureJobsEnd {
  void operator()(PictureJobs* jobs) const;
};
using PendingPictures = std::unique_ptr<PictureJobs, PictureJobsEnd>;
// Waits until the threads the pictures are drawn with have all been made (see DrawSvgPicture's `started`).
void WaitPictureThreads(const PendingPictures& pictures);

class TextureCache {
 public:
  explicit TextureCache(SDL_Renderer* renderer) : _renderer(renderer) {}
  ~TextureCache();
  TextureCache(const TextureCache&) = delete;
  TextureCache& operator=(const TextureCache&) = delete;

  struct Entry {
    SDL_Texture* texture = nullptr;  // null when the file could not be read
    int width = 0, height = 0;
    bool opaque = false;  // no pixel with alpha below 255: drawn without blending when untinted in alpha
    std::string error;
  };
  // The texture of a picture file, decoded on first use. `source` names the object for the error message.
  // An SVG picture is kept once per `svgScale` it is asked for (see SvgScaleFor); other pictures ignore it.
  const Entry& Get(const std::string& file, const std::string& source = "", double svgScale = 1.0);
  // The scale an SVG picture shown `shownWidth` x `shownHeight` output pixels large is drawn at (SvgScaleFor of
  // its size at scale 1, read once per file without drawing it); 1 for other pictures and unreadable files.
  double ScaleFor(const std::string& file, float shownWidth, float shownHeight);
  // The kept texture of a picture at a scale, or null when it has not been decoded (nothing is decoded here).
  const Entry* Find(const std::string& file, double svgScale = 1.0) const;
  // A software renderer's scaled copies are slow and blocky, so it has SVG pictures drawn at exactly the whole
  // pixels they are shown at (see ShownPixels), each size kept as a texture of its own; a picture shown at more
  // than MAX_SHOWN_SIZES sizes (one whose size is animated) takes the scale ladder's drawings for the others.
  // Off by default: a window's renderer scales on the graphics card.
  void DrawAtShownSize(bool on) { _atShownSize = on; }
  bool DrawsAtShownSize() const { return _atShownSize; }
  static constexpr int MAX_SHOWN_SIZES = 4;
  // Whether a picture shown `shownWidth` x `shownHeight` pixels large is drawn at that size (see DrawAtShownSize):
  // an SVG file whose declared size reads, not yet drawn at MAX_SHOWN_SIZES other sizes.
  bool AtShownSize(const std::string& file, float shownWidth, float shownHeight);
  // The texture of an SVG picture drawn at exactly width x height pixels, drawn on first use.
  const Entry& GetAt(const std::string& file, const std::string& source, int width, int height);
  // The kept texture of an SVG picture drawn at width x height pixels, or null.
  const Entry* FindAt(const std::string& file, int width, int height) const;
  // The kept texture a picture shown so is drawn with (at its shown size, else at its scale), or null.
  const Entry* FindShown(const std::string& file, float shownWidth, float shownHeight);
  // Whether ScaleFor knows the picture's size without reading the file (not an SVG file, or one read before).
  bool SizeKnown(const std::string& file) const { return !IsSvg(file) || _svgSizes.count(file) > 0; }
  // A picture a frame is about to draw, at the scale it is drawn at; a scale of 0 has it found (as ScaleFor
  // does) from the size it is shown at.
  struct Use {
    const std::string* file;
    const std::string* source;
    double svgScale;
    float shownWidth, shownHeight;
    bool atShownSize = false;  // drawn at its shown size (AtShownSize), whatever svgScale says
  };
  // Decodes the pictures of `uses` that are not kept yet, several at once on worker threads, and then makes
  // their textures in the order given: what Get would do for each in turn, in less time. `meanwhile` (if set)
  // runs on the calling thread while the workers decode.
  // With `early`, the pictures it is drawing are taken from it when they are done, not drawn again.
  // `direct` (if set) is offered each picture `early` drew for the use `directUse` (an index into `uses`);
  // when it takes the pixels (returns true) the picture gets no texture.
  void Prefetch(const std::vector<Use>& uses, const std::function<void()>& meanwhile = {},
                PendingPictures early = {}, const std::function<bool(const PicturePixels&)>& direct = {},
                size_t directUse = ~size_t(0));
  // Starts drawing the SVG pictures of `uses` on worker threads, before any renderer (or the window library)
  // is there; the Prefetch given the result makes their textures. A use's strings need not outlive the call.
  // `firstInto`: memory the first use's picture is drawn into when it is drawn at its shown size (rows of its
  // shown width * 4 bytes); it must outlive the result. The drawn pixels then use it without owning it.
  static PendingPictures StartDrawing(const std::vector<Use>& uses, uint8_t* firstInto = nullptr);
  // The cache key of what a use draws (a job for a picture whose scale is still to be found has its own).
  static std::string KeyOfUse(const Use& use);
  // Forgets every texture: pictures are decoded again from their files (content changed on disk).
  void Clear();
  int64_t Decodes() const { return _decodes; }
  int64_t Failures() const { return _failures; }
  size_t Size() const { return _entries.size(); }

 private:
  SDL_Renderer* _renderer;
  std::unordered_map<std::string, Entry> _entries;
  std::unordered_map<std::string, std::pair<int, int>> _svgSizes;  // at scale 1; 0 x 0 when unreadable
  int64_t _decodes = 0;
  static std::string KeyOf(const std::string& file, double svgScale);
  static std::string KeyAt(const std::string& file, int width, int height);
  bool _atShownSize = false;
  std::unordered_map<std::string, int> _shownSizes;  // per file, the sizes it is kept at (DrawAtShownSize)
  static bool IsSvg(const std::string& file);
  const Entry& Keep(std::string key, Entry e, SDL_Surface* surface, bool opaque, const std::string& file,
                    const std::string& source);
  // Keeps the drawn pixels (a null `pixels` keeps the failure in e.error).
  const Entry& KeepPixels(std::string key, Entry e, PicturePixels& pixels, const std::string& file,
                          const std::string& source);
  int64_t _failures = 0;
};

class FontCache {
 public:
  FontCache();
  ~FontCache();
  FontCache(const FontCache&) = delete;
  FontCache& operator=(const FontCache&) = delete;

  // A face of a font file at a pixel size; "" = the default CJK font. Null when the file cannot be opened
  // (reported once). The font is valid until the next Get (which may resize it).
  TTF_Font* Get(const std::string& file, int pixelSize, const std::string& source = "", int faceIndex = 0);
  // The file "" stands for.
  static const std::string& DefaultFile();
  // Whether the font has a glyph for every printable code point of a UTF-8 text.
  static bool Provides(TTF_Font* font, const std::string& text);
  bool Ready() const { return _ttfReady; }

 private:
  bool _ttfReady = false;
  using Key = std::pair<std::string, int>;  // file and face
  std::map<Key, TTF_Font*> _fonts;            // the font is resized to what each Get asks
  std::map<Key, int> _sizes;
  std::map<Key, bool> _reported;
};

class WorldRenderer;

class SdlRenderer {
 public:
  explicit SdlRenderer(SDL_Renderer* renderer);
  ~SdlRenderer();
  SdlRenderer(const SdlRenderer&) = delete;
  SdlRenderer& operator=(const SdlRenderer&) = delete;

  // Clears the output (letterbox bars black), fills the screen area with the list's background, draws the
  // 3D world (when the list has one and a world renderer is set) and every command over it. Does not present.
  // The output's own memory, for a renderer drawing into a memory surface: straight RGBA rows.
  struct OutputPixels {
    uint8_t* pixels = nullptr;
    int pitch = 0, width = 0, height = 0;
    // The list's first picture was started drawing into these pixels (StartPictures' `into`): they are the
    // frame's first pixels when it is copied as it is, and are cleared otherwise.
    bool drawnInto = false;
  };
  // `early`: the list's pictures already being drawn (StartPictures). With `output` too, a first command that
  // is one of those pictures, opaque, untinted, unturned and exactly the size of the whole output, is copied
  // into the output's memory as it is, rather than made a texture and copied from that.
  void Render(const DrawList& list, const Viewport& viewport, bool clearOutput = true, PendingPictures early = {},
              const OutputPixels* output = nullptr);
  // Starts drawing the SVG pictures of a list on worker threads, for a Render of it with that viewport by a
  // renderer that has kept no picture yet; needs no renderer.
  // With `atShownSize`, as a renderer whose textures draw at the shown size (TextureCache::DrawAtShownSize).
  // `into` (with `atShownSize`): the output's memory, outW x outH pixels in rows of outW * 4 bytes: a first
  // command that Render would copy as it is (see `output`) is drawn straight into it, and *drawsInto says so.
  static PendingPictures StartPictures(const DrawList& list, const Viewport& viewport, bool atShownSize = false,
                                       uint8_t* into = nullptr, int outW = 0, int outH = 0, bool* drawsInto = nullptr);
  // The 3D world's renderer (not owned); null draws no 3D world.
  void SetWorldRenderer(WorldRenderer* world) { _world = world; }
  WorldRenderer* GetWorldRenderer() const { return _world; }
  // Texts rasterised in their own colour, so they are copied without tinting (the software renderer's tinted
  // copies are several times slower than plain ones), at the cost of a texture per colour a text takes. Off by
  // default: a window's renderer tints on the graphics card.
  void RasteriseTextsInColour(bool on) { _colouredTexts = on; }

  const RenderStats& Stats() const { return _stats; }
  TextureCache& Textures() { return _textures; }
  FontCache& Fonts() { return _fonts; }
  SDL_Renderer* Raw() const { return _renderer; }

 private:
  struct TextKey {
    std::string file;
    int faceIndex;
    int pixelSize;
    int wrapWidth;
    int align;
    uint32_t colour;  // 0xRRGGBB the text is rasterised in (white when tinted as it is drawn)
    std::string text;
    bool operator<(const TextKey& o) const {
      return std::tie(file, faceIndex, pixelSize, wrapWidth, align, colour, text) <
             std::tie(o.file, o.faceIndex, o.pixelSize, o.wrapWidth, o.align, o.colour, o.text);
    }
  };
  struct TextEntry {
    SDL_Texture* texture = nullptr;
    int width = 0, height = 0;
    int64_t lastFrame = 0;
  };

  SDL_Renderer* _renderer;
  TextureCache _textures;
  FontCache _fonts;
  SDL_Texture* _white = nullptr;  // 1x1 white texture for rotated fills
  WorldRenderer* _world = nullptr;
  bool _colouredTexts = false;
  SDL_Texture* _worldTexture = nullptr;  // the 3D picture of the last frame
  int _worldW = 0, _worldH = 0;
  std::map<TextKey, TextEntry> _texts;
  RenderStats _stats;
  struct TargetEntry {
    SDL_Texture* texture = nullptr;
    int width = 0, height = 0;
    uint64_t version = ~uint64_t(0);
    std::weak_ptr<const RenderTexture> owner;
  };
  std::unordered_map<const RenderTexture*, TargetEntry> _targets;
  SDL_Texture* _dot = nullptr;  // soft round particle
  std::vector<float> _xy;       // particle vertices, kept between frames
  std::vector<unsigned char> _colors;  // RGBA per vertex
  std::vector<float> _uv;
  std::vector<int> _indices;
  std::vector<TextureCache::Use> _uses;  // the pictures of a frame, kept between frames

  void DrawWorld(const DrawList& list, const SDL_FRect& screen);
  void DrawFill(const DrawCommand& cmd, const Viewport& vp, int screenH);
  void DrawPicture(const DrawCommand& cmd, const Viewport& vp, int screenH);
  // True when the list's first command was copied into `output` (see Render).
  bool PrefetchPictures(const DrawList& list, const Viewport& vp, PendingPictures early, const OutputPixels* output);
  // Copies a first command that is an opaque render target, untinted, unturned and exactly the size of the whole
  // output, into the output's memory; false (nothing done) for any other.
  bool CopyFirstTarget(const DrawList& list, const Viewport& vp, const OutputPixels* output);
  // The text texture a command is drawn with (laid out and rasterised on first use).
  const TextEntry* TextFor(const DrawCommand& cmd, const Viewport& vp, int screenH, SDL_FRect* box);
  void DrawText(const DrawCommand& cmd, const Viewport& vp, int screenH);
  void DrawTarget(const DrawCommand& cmd, const Viewport& vp, int screenH);
  void DrawParticles(const DrawCommand& cmd, const Viewport& vp, int screenH);
  void EvictTargets();
  const TextEntry* TextTexture(const DrawCommand& cmd, int pixelSize, int wrapWidth);
  void EvictOldTexts();
};

}  // namespace zr
