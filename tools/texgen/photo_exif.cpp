// The orientation tag of an EXIF block, read by libexif.
#include "texgen.h"

#include <libexif/exif-data.h>

// Gives 1, the upright orientation, whenever the tag is missing, malformed or outside 1 to 8.
int exif_orientation(unsigned char const* data, size_t size)
{
    ExifData* ed = exif_data_new_from_data(data, static_cast<unsigned int>(size));
    if (ed == nullptr) {
        return 1;
    }
    int orientation = 1;
    ExifEntry* e = exif_content_get_entry(ed->ifd[EXIF_IFD_0], EXIF_TAG_ORIENTATION);
    if (e != nullptr && e->format == EXIF_FORMAT_SHORT && e->components >= 1 &&
        e->data != nullptr && e->size >= 2) {
        // The block sets its own byte order: the bytes 00 06 are 6 in Motorola order, but 1536 in
        // Intel order, which becomes 1.
        int const v = exif_get_short(e->data, exif_data_get_byte_order(ed));
        orientation = v >= 1 && v <= 8 ? v : 1;
    }
    exif_data_unref(ed);
    return orientation;
}
