// The peer of the process figures: a PNG reduced by libimagequant, as a small program of its own so that
// its whole process (reading, quantising or remapping, writing) is measured like pxtool convert.
//   LiqRemap fixed64|N [SPEED] INPUT.png OUTPUT.png
// fixed64 remaps to the 64 colours of 2 bits per channel (the levels 0, 85, 170, 255) with the library's
// default dithering; N quantises to N colours (2..256) at SPEED (1..10, default 4) and dithers so.  The
// output is an indexed PNG at compression level 1.  Built only where libimagequant's headers are.
#include <libimagequant.h>
#include <png.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static unsigned char *ReadPng(const char *AName, int *AWidth, int *AHeight) {
  png_image image;
  memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, AName))
    return NULL;
  image.format = PNG_FORMAT_RGBA;
  unsigned char *pixels = malloc(PNG_IMAGE_SIZE(image));
  if (!pixels || !png_image_finish_read(&image, NULL, pixels, 0, NULL)) {
    free(pixels);
    return NULL;
  }
  *AWidth = (int)image.width;
  *AHeight = (int)image.height;
  return pixels;
}

static int WritePng(const char *AName, const unsigned char *AIndexes, const liq_palette *APalette, int AWidth,
                    int AHeight) {
  FILE *file = fopen(AName, "wb");
  if (!file)
    return 0;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, NULL, NULL, NULL);
  png_infop info = png ? png_create_info_struct(png) : NULL;
  if (!info || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    fclose(file);
    return 0;
  }
  png_init_io(png, file);
  png_set_compression_level(png, 1);
  png_set_IHDR(png, info, (png_uint_32)AWidth, (png_uint_32)AHeight, 8, PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_color colors[256];
  for (unsigned i = 0; i < APalette->count; ++i) {
    colors[i].red = APalette->entries[i].r;
    colors[i].green = APalette->entries[i].g;
    colors[i].blue = APalette->entries[i].b;
  }
  png_set_PLTE(png, info, colors, (int)APalette->count);
  png_write_info(png, info);
  for (int y = 0; y < AHeight; ++y)
    png_write_row(png, AIndexes + (size_t)y * (size_t)AWidth);
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return fclose(file) == 0;
}

int main(int argc, char **argv) {
  if (argc != 4 && argc != 5) {
    fprintf(stderr, "usage: LiqRemap fixed64|N [SPEED] INPUT.png OUTPUT.png\n");
    return 2;
  }
  const int fixed = strcmp(argv[1], "fixed64") == 0;
  const int colors = fixed ? 64 : atoi(argv[1]);
  const int speed = argc == 5 ? atoi(argv[2]) : 4;
  const char *input = argv[argc - 2], *output = argv[argc - 1];
  int width = 0, height = 0;
  unsigned char *rgba = ReadPng(input, &width, &height);
  if (!rgba || colors < 2 || colors > 256 || speed < 1 || speed > 10) {
    fprintf(stderr, "LiqRemap: cannot read %s or bad arguments\n", input);
    return 1;
  }
  liq_attr *attr = liq_attr_create();
  liq_set_max_colors(attr, colors);
  liq_set_speed(attr, speed);
  liq_image *image = liq_image_create_rgba(attr, rgba, width, height, 0);
  if (fixed)
    for (int r = 0; r < 4; ++r)
      for (int g = 0; g < 4; ++g)
        for (int b = 0; b < 4; ++b)
          liq_image_add_fixed_color(image, (liq_color){(unsigned char)(r * 85), (unsigned char)(g * 85),
                                                       (unsigned char)(b * 85), 255});
  liq_result *result = NULL;
  if (liq_image_quantize(image, attr, &result) != LIQ_OK) {
    fprintf(stderr, "LiqRemap: quantisation failed\n");
    return 1;
  }
  liq_set_dithering_level(result, 1.0f);
  unsigned char *indexes = malloc((size_t)width * (size_t)height);
  if (!indexes || liq_write_remapped_image(result, image, indexes, (size_t)width * (size_t)height) != LIQ_OK) {
    fprintf(stderr, "LiqRemap: remapping failed\n");
    return 1;
  }
  const int written = WritePng(output, indexes, liq_get_palette(result), width, height);
  liq_result_destroy(result);
  liq_image_destroy(image);
  liq_attr_destroy(attr);
  free(indexes);
  free(rgba);
  return written ? 0 : 1;
}
