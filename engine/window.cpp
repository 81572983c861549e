// The window: opening it (or the off-screen surface when headless) with the
// right renderer, its sizes and letterboxed 9:16 viewport, drawing and
// presenting a frame, screenshots, and the event pump's coordinate
// conversions.
#include "engine/window.h"

#include <SDL_image.h>

#include <cstring>
#include <filesystem>

#include "engine/detail/render_internal.h"
#include "engine/detail/render_state.h"
#include "engine/display_events.h"
#include "engine/file_out.h"
#include "engine/log.h"

namespace engine {

using namespace detail;

namespace {

// The renderer, window, off-screen surface, video subsystem and fonts, as
// a failed start-up or a shutdown leaves them: gone.
void ReleaseDevice(State& s) {
  if (s.renderer) SDL_DestroyRenderer(s.renderer);
  if (s.window) SDL_DestroyWindow(s.window);
  if (s.target) SDL_FreeSurface(s.target);
  s.renderer = nullptr;
  s.window = nullptr;
  s.target = nullptr;
  s.ownFullScreen = false;
  if (s.ownsVideo) SDL_QuitSubSystem(SDL_INIT_VIDEO);
  s.ownsVideo = false;
  CloseFonts();
}

// A Linux machine without any GPU device: asking for OpenGL would only load
// Mesa's software implementation (tens of megabytes of libraries) to draw
// slower than SDL's own software renderer.
bool NoGpu() {
#ifdef __linux__
  std::error_code ec;
  if (!std::filesystem::exists("/dev/dri", ec)) return true;
#endif
  return false;
}

// True when the renderer's OpenGL is a software implementation (Mesa's
// llvmpipe or softpipe): the GL renderer leaves its context current.
bool IsSoftwareGl(SDL_Renderer* renderer) {
  SDL_RendererInfo info{};
  if (SDL_GetRendererInfo(renderer, &info) != 0 || !info.name) return false;
  if (std::strncmp(info.name, "opengl", 6) != 0) return false;
  using GetString = const unsigned char* (*)(unsigned int);
  auto glGetString = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
  if (!glGetString) return false;
  const unsigned char* name = glGetString(0x1F01);  // GL_RENDERER
  if (!name) return false;
  std::string text(reinterpret_cast<const char*>(name));
  return text.find("llvmpipe") != std::string::npos || text.find("softpipe") != std::string::npos ||
         text.find("Software Rasterizer") != std::string::npos;
}

// The surface as PNG bytes in memory, so the file itself is written (and
// checked) by WriteFileWhole. False with SDL's error set when encoding fails.
bool EncodePng(SDL_Surface* surface, std::string& out) {
  SDL_RWops* rw = SDL_AllocRW();
  if (!rw) return false;
  rw->type = SDL_RWOPS_UNKNOWN;
  rw->hidden.unknown.data1 = &out;
  rw->size = [](SDL_RWops* ctx) -> Sint64 { return static_cast<std::string*>(ctx->hidden.unknown.data1)->size(); };
  rw->seek = [](SDL_RWops* ctx, Sint64 offset, int whence) -> Sint64 {
    // Writing only appends; a tell is all an encoder asks.
    auto* bytes = static_cast<std::string*>(ctx->hidden.unknown.data1);
    if (offset == 0 && (whence == RW_SEEK_CUR || whence == RW_SEEK_END)) return static_cast<Sint64>(bytes->size());
    return SDL_SetError("PNG buffer: seeking is not supported");
  };
  rw->read = [](SDL_RWops*, void*, size_t, size_t) -> size_t { return 0; };
  rw->write = [](SDL_RWops* ctx, const void* data, size_t size, size_t count) -> size_t {
    static_cast<std::string*>(ctx->hidden.unknown.data1)->append(static_cast<const char*>(data), size * count);
    return count;
  };
  rw->close = [](SDL_RWops* ctx) -> int {
    SDL_FreeRW(ctx);
    return 0;
  };
  out.clear();
  const bool ok = IMG_SavePNG_RW(surface, rw, 0) == 0;
  SDL_FreeRW(rw);
  return ok;
}

}  // namespace

namespace detail {

void ComputeViewport() {
  State& s = S();
  int w = s.outW, h = s.outH;
  if (static_cast<double>(w) * 16.0 > static_cast<double>(h) * 9.0) {
    s.viewport.h = h;
    s.viewport.w = std::max(1, static_cast<int>(std::lround(h * kViewAspect)));
  } else {
    s.viewport.w = w;
    s.viewport.h = std::max(1, static_cast<int>(std::lround(w / kViewAspect)));
  }
  s.viewport.x = (w - s.viewport.w) / 2;
  s.viewport.y = (h - s.viewport.h) / 2;
}

void UpdateSizes() {
  State& s = S();
  int ow = s.outW, oh = s.outH;
  if (s.window && s.renderer) {
    SDL_GetRendererOutputSize(s.renderer, &s.outW, &s.outH);
    SDL_GetWindowSize(s.window, &s.winW, &s.winH);
  } else if (s.target) {
    s.outW = s.winW = s.target->w;
    s.outH = s.winH = s.target->h;
  }
  s.outW = std::max(1, s.outW);
  s.outH = std::max(1, s.outH);
  ComputeViewport();
  if (ow != s.outW || oh != s.outH) DropAllTextures();  // every size is different now
}

}  // namespace detail

namespace {

// The window's own size and place, kept while it is a window, for full
// screen to go back to and for remembering.
void KeepWindowedPlace(State& s) {
  SDL_GetWindowPosition(s.window, &s.windowed.x, &s.windowed.y);
  SDL_GetWindowSize(s.window, &s.windowed.w, &s.windowed.h);
}

// At least a corner's worth of the window lies on a display.
bool OnSomeDisplay(int x, int y, int w, int h) {
  const int n = SDL_GetNumVideoDisplays();
  for (int i = 0; i < n; ++i) {
    SDL_Rect d{};
    if (SDL_GetDisplayBounds(i, &d) != 0) continue;
    SDL_Rect win{x, y, w, h}, common{};
    if (SDL_IntersectRect(&d, &win, &common) && common.w >= 64 && common.h >= 64) return true;
  }
  return false;
}

// Whether some display is at least w by h points (a window larger than
// every display cannot be shown whole, and costs its size in memory).
bool SomeDisplayHolds(int w, int h, SDL_Rect& largest) {
  largest = {0, 0, 0, 0};
  const int n = SDL_GetNumVideoDisplays();
  for (int i = 0; i < n; ++i) {
    SDL_Rect d{};
    if (SDL_GetDisplayBounds(i, &d) != 0) continue;
    if (static_cast<double>(d.w) * d.h > static_cast<double>(largest.w) * largest.h) largest = d;
    if (d.w >= w && d.h >= h) return true;
  }
  return n <= 0;  // a display that says nothing is not second-guessed
}

// Full screen on or off. A window manager does it when SDL asks; without
// one nobody would (the window stayed as it was while SDL drew for the
// whole display), so the window itself is made borderless and laid over
// its display, and given back its frame, size and place after.
bool ApplyFullScreen(State& s, bool on) {
  if (s.ownFullScreen || (on && !WindowManagerRuns(s.window))) {
    if (on) {
      SDL_Rect d{};
      const int display = std::max(0, SDL_GetWindowDisplayIndex(s.window));
      if (SDL_GetDisplayBounds(display, &d) != 0) return false;
      SDL_SetWindowBordered(s.window, SDL_FALSE);
      SDL_SetWindowPosition(s.window, d.x, d.y);
      SDL_SetWindowSize(s.window, d.w, d.h);
      s.ownFullScreen = true;
    } else {
      SDL_SetWindowBordered(s.window, SDL_TRUE);
      s.ownFullScreen = false;
    }
    return true;
  }
  return SDL_SetWindowFullscreen(s.window, on ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0) == 0;
}

}  // namespace

bool Renderer::Init(const Options& options) {
  State& s = S();
  if (s.initialized) Shutdown();
  s.fontPath.clear();
  if (!OpenFonts()) return false;
  SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "linear");
  int w = std::max(1, options.width), h = std::max(1, options.height);
  s.headless = options.headless;
  s.incremental = false;
  s.software = false;
  s.invalid = true;
  s.prevCmds.clear();
  auto fail = [&s](const std::string& message) {
    Debug::LogError(message);
    ReleaseDevice(s);
    return false;
  };
  if (s.headless) {
    s.target = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888);
    s.renderer = s.target ? SDL_CreateSoftwareRenderer(s.target) : nullptr;
    if (!s.renderer) return fail(std::string("Cannot create the off-screen renderer: ") + SDL_GetError());
    s.vsync = false;
    s.software = true;
  } else {
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return fail(std::string("No display available: ") + SDL_GetError());
    s.ownsVideo = true;
    int x = options.x, y = options.y;
    SDL_Rect largest{};
    if (options.sizeRemembered && !SomeDisplayHolds(w, h, largest)) {
      const Options plain;
      Debug::LogWarning("The remembered window size " + std::to_string(w) + "x" + std::to_string(h) +
                        " is larger than the display (" + std::to_string(largest.w) + "x" +
                        std::to_string(largest.h) + "); opening " + std::to_string(plain.width) + "x" +
                        std::to_string(plain.height) + " instead");
      w = plain.width;
      h = plain.height;
      x = y = Options::kCentred;
    }
    if (x == Options::kCentred || y == Options::kCentred || !OnSomeDisplay(x, y, w, h)) {
      x = SDL_WINDOWPOS_CENTERED;
      y = SDL_WINDOWPOS_CENTERED;
    }
    s.window = SDL_CreateWindow(options.title.c_str(), x, y, w, h, SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    if (!s.window) return fail(std::string("No display available: ") + SDL_GetError());
    s.windowed = {0, 0, w, h};
    SDL_GetWindowPosition(s.window, &s.windowed.x, &s.windowed.y);
    s.ownFullScreen = false;
    if (options.fullScreen && !ApplyFullScreen(s, true))
      Debug::LogWarning(std::string("Cannot go full screen: ") + SDL_GetError());
    const bool gpu = !NoGpu();
    if (gpu) s.renderer = SDL_CreateRenderer(s.window, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
    if (!gpu) {
      Debug::Log("No GPU device here: drawing in software");
      // Or SDL would put the software picture on screen through OpenGL.
      SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
      s.renderer = SDL_CreateRenderer(s.window, -1, SDL_RENDERER_SOFTWARE);
    } else if (!s.renderer) {
      Debug::LogWarning(std::string("No hardware renderer (") + SDL_GetError() + "), drawing in software");
      s.renderer = SDL_CreateRenderer(s.window, -1, SDL_RENDERER_SOFTWARE);
    }
    if (!s.renderer) return fail(std::string("Cannot create a renderer: ") + SDL_GetError());
    if (IsSoftwareGl(s.renderer)) {
      // Mesa's software GL (no GPU) costs over a gigabyte of raster buffers on
      // a many-core machine and is slower than SDL's own software renderer,
      // which draws this 2D picture easily.
      Debug::Log("OpenGL runs in software here; drawing with SDL's software renderer instead");
      SDL_DestroyRenderer(s.renderer);
      s.renderer = SDL_CreateRenderer(s.window, -1, SDL_RENDERER_SOFTWARE);
      if (!s.renderer) return fail(std::string("Cannot create a renderer: ") + SDL_GetError());
    }
    SDL_RendererInfo info{};
    SDL_GetRendererInfo(s.renderer, &info);
    s.vsync = (info.flags & SDL_RENDERER_PRESENTVSYNC) != 0;
    // SDL's software renderer draws into the window's own picture, which
    // stays as it is between frames.
    s.software = (info.flags & SDL_RENDERER_SOFTWARE) != 0;
    s.incremental = options.incremental && s.software;
    Debug::Log(std::string("Renderer: ") + (info.name ? info.name : "?"));
  }
  s.initialized = true;
  UpdateSizes();
  if (SDL_Surface* white = SDL_CreateRGBSurfaceWithFormat(0, 4, 4, 32, SDL_PIXELFORMAT_ARGB8888)) {
    SDL_FillRect(white, nullptr, 0xffffffffu);
    s.white = MakeTexture(white);
    SDL_FreeSurface(white);
  }
  return true;
}

void Renderer::Shutdown() {
  State& s = S();
  if (!s.initialized) return;
  DropAllTextures();
  FreeTexture(s.white);
  ForgetBackdrop();
  ForgetDisplay();
  ReleaseDevice(s);
  s.items.clear();
  s.measured.clear();
  s.cmds.clear();
  s.prevCmds.clear();
  s.textureBytes = 0;
  s.initialized = false;
  // Conversions keep working without a renderer, on the default frame.
  s.outW = s.winW = 540;
  s.outH = s.winH = 960;
  ComputeViewport();
}

bool Renderer::initialized() { return S().initialized; }

bool Renderer::fullScreen() {
  const State& s = S();
  return s.window && (s.ownFullScreen || (SDL_GetWindowFlags(s.window) & SDL_WINDOW_FULLSCREEN_DESKTOP) ==
                                             SDL_WINDOW_FULLSCREEN_DESKTOP);
}

bool Renderer::SetFullScreen(bool on) {
  State& s = S();
  if (!s.window) return false;
  if (on == fullScreen()) return true;
  if (on) KeepWindowedPlace(s);
  if (!ApplyFullScreen(s, on)) {
    Debug::LogWarning(std::string("Cannot change full screen: ") + SDL_GetError());
    return false;
  }
  if (!on) {
    // Back to the window it was, whatever the display made of it meanwhile.
    SDL_SetWindowSize(s.window, s.windowed.w, s.windowed.h);
    SDL_SetWindowPosition(s.window, s.windowed.x, s.windowed.y);
  }
  Debug::Log(on ? "Full screen" : "Windowed");
  OnResize();
  return true;
}

bool Renderer::WindowPlacement(Placement& out) {
  State& s = S();
  if (!s.window) return false;
  if (!fullScreen()) KeepWindowedPlace(s);
  out = {s.windowed.x, s.windowed.y, s.windowed.w, s.windowed.h};
  return true;
}

void Renderer::DrawFrame() {
  State& s = S();
  // Headless frames draw nothing: a screenshot draws the state it saves.
  if (!s.initialized || s.headless) return;
  RenderScene(s.incremental);
  for (auto& [label, size] : s.measured) label->measured_ = size;
  // A frame like the last one is not shown again, and of one that changed
  // only the changed parts go to the display.
  if (s.dirty.empty()) return;
  if (!s.dirtyAll && s.incremental && s.window) {
    SDL_RenderFlush(s.renderer);
    if (SDL_UpdateWindowSurfaceRects(s.window, s.dirty.data(), static_cast<int>(s.dirty.size())) == 0) return;
  }
  SDL_RenderPresent(s.renderer);
}

bool Renderer::SaveScreenshot(const std::string& path) {
  State& s = S();
  if (!s.initialized) {
    Debug::LogError("Cannot save screenshot " + path + ": no renderer");
    return false;
  }
  RenderScene(s.incremental);
  for (auto& [label, size] : s.measured) label->measured_ = size;
  // What this frame changed is not on screen yet: the next one shows all.
  if (!s.dirty.empty()) s.invalid = true;
  SDL_Surface* shot = SDL_CreateRGBSurfaceWithFormat(0, s.viewport.w, s.viewport.h, 32, SDL_PIXELFORMAT_ARGB8888);
  bool ok = shot && SDL_RenderReadPixels(s.renderer, &s.viewport, SDL_PIXELFORMAT_ARGB8888, shot->pixels, shot->pitch) == 0;
  std::string png;
  std::string error = ok ? std::string() : SDL_GetError();
  if (ok && !EncodePng(shot, png)) error = SDL_GetError();
  if (error.empty()) {
    if (auto bad = WriteFileWhole(path, png)) error = *bad;
  }
  if (shot) SDL_FreeSurface(shot);
  if (!error.empty()) {
    Debug::LogError("Cannot save screenshot " + path + ": " + error);
    return false;
  }
  Debug::Log("Screenshot saved: " + path);
  return true;
}

Vector2 Renderer::viewportSize() {
  const State& s = S();
  return {static_cast<float>(s.viewport.w), static_cast<float>(s.viewport.h)};
}

Vector2 Renderer::screenSize() {
  const State& s = S();
  return {static_cast<float>(s.outW), static_cast<float>(s.outH)};
}

void Renderer::OnResize() {
  if (!S().initialized) return;
  UpdateSizes();
  S().invalid = true;
}

std::string Renderer::fontPath() { return S().fontPath; }

namespace detail {

Vector2 WindowPointToScreen(int x, int y) {
  const State& s = S();
  float kx = s.winW > 0 ? static_cast<float>(s.outW) / s.winW : 1.f;
  float ky = s.winH > 0 ? static_cast<float>(s.outH) / s.winH : 1.f;
  return {x * kx, static_cast<float>(s.outH) - y * ky};
}

Vector2 FingerToScreen(float nx, float ny) {
  const State& s = S();
  return {nx * s.outW, static_cast<float>(s.outH) - ny * s.outH};
}

SDL_Window* RendererWindow() { return S().window; }

bool RendererHasVsync() { return S().vsync; }

bool ReadFrame(std::vector<uint32_t>& pixels, int& w, int& h) {
  State& s = S();
  if (!s.initialized) return false;
  w = s.outW;
  h = s.outH;
  pixels.assign(static_cast<size_t>(w) * static_cast<size_t>(h), 0);
  return SDL_RenderReadPixels(s.renderer, nullptr, SDL_PIXELFORMAT_ARGB8888, pixels.data(), w * 4) == 0;
}

}  // namespace detail

}  // namespace engine
