#include "dftkit/draw/canvas.h"

#include <cairo-pdf.h>
#include <cairo.h>
#include <cairo-svg.h>

#include <algorithm>
#include <cmath>

#include "dftkit/io/whole_file.h"
#include "dftkit/science/memory_room.h"

namespace dft::kit {
namespace {

// A memory shortage is told as one, wherever it strikes, not as a failed write.
void checkStatus(const std::string& path, cairo_status_t status) {
  if (status == CAIRO_STATUS_NO_MEMORY) throw std::bad_alloc();
  if (status != CAIRO_STATUS_SUCCESS) throw OutputError("cannot write " + path + ": " + cairo_status_to_string(status));
}

// More than one batch of drawing takes on a picture of this program's size:
// a path of a few thousand segments and the rasteriser's cells for it.
constexpr std::size_t DRAWING_ROOM = 16u << 20;
// Dots a fill takes at once.
constexpr std::size_t DOTS_PER_FILL = 1000;
// The room above and below a panel a vertical axis title may reach into, and
// the least share of its size it shrinks to on a short panel.
constexpr double PANEL_GAP = 40;
constexpr double MIN_TITLE_SHARE = 0.7;

// Cairo's sink for a picture's bytes: appends them to the std::string it is given.
cairo_status_t appendBytes(void* bytes, const unsigned char* data, unsigned int length) {
  static_cast<std::string*>(bytes)->append(reinterpret_cast<const char*>(data), length);
  return CAIRO_STATUS_SUCCESS;
}

}  // namespace

Canvas::Canvas(const std::string& path, ImageFormat format, const PageGeometry& page)
    : path_(path), format_(format), width_(page.width), height_(page.height) {
  const double width = page.surfaceWidth, height = page.surfaceHeight;
  switch (format) {
    case ImageFormat::Png:
      surface_ = cairo_image_surface_create(CAIRO_FORMAT_RGB24, static_cast<int>(width), static_cast<int>(height));
      break;
    case ImageFormat::Svg: surface_ = cairo_svg_surface_create_for_stream(appendBytes, &bytes_, width, height); break;
    case ImageFormat::Pdf: surface_ = cairo_pdf_surface_create_for_stream(appendBytes, &bytes_, width, height); break;
  }
  checkStatus(path_, cairo_surface_status(surface_));
  ensureDrawingRoom();
  context_ = cairo_create(surface_);
  checkStatus(path_, cairo_status(context_));
  // A white page under everything, also for PNG's opaque pixels.
  cairo_set_source_rgb(context_, 1, 1, 1);
  cairo_paint(context_);
  // Left out at scale 1, so that the picture's own page keeps its bytes.
  if (page.scale != 1) cairo_scale(context_, page.scale, page.scale);
  cairo_select_font_face(context_, FONT, CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
}

Canvas::~Canvas() {
  if (context_) cairo_destroy(context_);
  if (surface_) cairo_surface_destroy(surface_);
}

void Canvas::finish() {
  checkStatus(path_, cairo_status(context_));
  ensureDrawingRoom();  // the PNG encoder, too, jumps away when it runs short
  if (format_ == ImageFormat::Png) {
    cairo_surface_flush(surface_);
    checkStatus(path_, cairo_surface_write_to_png_stream(surface_, appendBytes, &bytes_));
  } else {
    cairo_surface_finish(surface_);
    checkStatus(path_, cairo_surface_status(surface_));
  }
  // Cairo's own file writing lets a failed last write pass unseen and leaves
  // half a picture; the bytes built in memory are written whole or not at all.
  writeWholeFile(path_, bytes_);
}


void ensureDrawingRoom() { science::ensureMemoryRoom(DRAWING_ROOM); }

void strokeCurve(cairo_t* cr, std::span<const DevicePoint> points) {
  const std::vector<DevicePoint> thinned = thinToColumns(points);
  ensureDrawingRoom();
  cairo_new_path(cr);
  for (const DevicePoint& point : thinned) cairo_line_to(cr, point.x, point.y);
  cairo_stroke(cr);
}

void fillDots(cairo_t* cr, std::span<const DevicePoint> points, double radius) {
  for (std::size_t start = 0; start < points.size(); start += DOTS_PER_FILL) {
    ensureDrawingRoom();
    for (const DevicePoint& point : points.subspan(start, std::min(DOTS_PER_FILL, points.size() - start))) {
      cairo_new_sub_path(cr);
      cairo_arc(cr, point.x, point.y, radius, 0, 2 * M_PI);
    }
    cairo_fill(cr);
  }
}

void setColour(cairo_t* cr, Colour colour) { cairo_set_source_rgb(cr, colour.red, colour.green, colour.blue); }

double textWidth(cairo_t* cr, const std::string& text, double size, bool bold) {
  cairo_select_font_face(cr, FONT, CAIRO_FONT_SLANT_NORMAL, bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
  cairo_set_font_size(cr, size);
  cairo_text_extents_t extents;
  cairo_text_extents(cr, text.c_str(), &extents);
  return extents.x_advance;
}

// Writes `text` with its baseline at y, placed at x by `anchor`; returns its width.
double writeText(cairo_t* cr, const std::string& text, double x, double y, double size, Anchor anchor,
                 bool bold) {
  const double width = textWidth(cr, text, size, bold);
  double left = x;
  if (anchor == Anchor::Centre) left = x - width / 2;
  if (anchor == Anchor::Right) left = x - width;
  cairo_move_to(cr, left, y);
  cairo_show_text(cr, text.c_str());
  return width;
}

// Writes `text` turned a quarter left, centred on (x, y): a vertical axis title.
void writeUpwards(cairo_t* cr, const std::string& text, double x, double y, double size) {
  cairo_save(cr);
  cairo_translate(cr, x, y);
  cairo_rotate(cr, -M_PI / 2);
  writeText(cr, text, 0, 0, size, Anchor::Centre);
  cairo_restore(cr);
}

// Grid lines, frame, ticks, tick labels and the axis titles of one panel.
void drawAxes(cairo_t* cr, const Panel& panel, const std::string& xTitle, const std::string& yTitle,
              bool xLabels) {
  cairo_set_line_width(cr, 1);
  setColour(cr, GRID);
  for (double value : panel.x.values) {
    cairo_move_to(cr, panel.deviceX(value), panel.top);
    cairo_line_to(cr, panel.deviceX(value), panel.bottom());
  }
  for (double value : panel.y.values) {
    cairo_move_to(cr, panel.left, panel.deviceY(value));
    cairo_line_to(cr, panel.right(), panel.deviceY(value));
  }
  cairo_stroke(cr);

  setColour(cr, INK);
  cairo_rectangle(cr, panel.left, panel.top, panel.width, panel.height);
  for (double value : panel.x.values) {
    cairo_move_to(cr, panel.deviceX(value), panel.bottom());
    cairo_line_to(cr, panel.deviceX(value), panel.bottom() + TICK_LENGTH);
  }
  for (double value : panel.y.values) {
    cairo_move_to(cr, panel.left - TICK_LENGTH, panel.deviceY(value));
    cairo_line_to(cr, panel.left, panel.deviceY(value));
  }
  cairo_stroke(cr);

  for (double value : panel.y.values) {
    writeText(cr, tickText(value, panel.y.step), panel.left - TICK_LENGTH - 3, panel.deviceY(value) + TICK_SIZE / 3,
              TICK_SIZE, Anchor::Right);
  }
  // On a short panel of a small page the title shrinks, to no less than
  // MIN_TITLE_SHARE of its size, to the panel's height and the gaps beside it
  // rather than run into its neighbour's.
  const double room = panel.height + PANEL_GAP;
  const double titleWidth = textWidth(cr, yTitle, LABEL_SIZE);
  const double titleSize =
      titleWidth > room ? LABEL_SIZE * std::max(MIN_TITLE_SHARE, room / titleWidth) : LABEL_SIZE;
  writeUpwards(cr, yTitle, panel.left - 66, panel.top + panel.height / 2, titleSize);
  if (!xLabels) return;
  for (double value : panel.x.values) {
    writeText(cr, tickText(value, panel.x.step), panel.deviceX(value), panel.bottom() + TICK_LENGTH + TICK_SIZE + 2,
              TICK_SIZE, Anchor::Centre);
  }
  writeText(cr, xTitle, panel.left + panel.width / 2, panel.bottom() + TICK_LENGTH + TICK_SIZE + LABEL_SIZE + 14,
            LABEL_SIZE, Anchor::Centre);
}

void writeTitle(cairo_t* cr, const std::string& title, double pageWidth) {
  if (title.empty()) return;
  setColour(cr, INK);
  writeText(cr, title, pageWidth / 2, 30, TITLE_SIZE, Anchor::Centre, true);
}

void drawPeakMark(cairo_t* cr, double x, double y) {
  cairo_move_to(cr, x, y);
  cairo_line_to(cr, x - 4.5, y - 8);
  cairo_line_to(cr, x + 4.5, y - 8);
  cairo_close_path(cr);
  cairo_fill(cr);
}

void drawDashedVertical(cairo_t* cr, const Panel& panel, double x, Colour colour) {
  const double dashes[] = {5, 4};
  cairo_save(cr);
  cairo_set_dash(cr, dashes, 2, 0);
  setColour(cr, colour);
  cairo_move_to(cr, panel.deviceX(x), panel.top);
  cairo_line_to(cr, panel.deviceX(x), panel.bottom());
  cairo_stroke(cr);
  cairo_restore(cr);
}

}  // namespace dft::kit
