#!/usr/bin/env bash
# Makes the photos of the thumbnail extractor's tests in <dir>, from the JPEGs base.jpg (the photo) and thumb.jpg
# (its preview) found there:
#   ii.jpg, mm.jpg   the photo with an Exif block in little- and big-endian order and the preview in its second
#                    image file directory; ii.thumb and mm.thumb are the preview as exiftool cuts it out
#   no_ifd1.jpg      an Exif block without a preview (one image file directory)
# Exits 77 when exiftool is missing.
set -euo pipefail
dir=$1
command -v exiftool >/dev/null || { echo "exiftool is not installed" >&2; exit 77; }
cd "$dir"
rm -f ii.jpg mm.jpg no_ifd1.jpg ii.thumb mm.thumb
for order in II MM; do
    lower=$(echo "$order" | tr 'A-Z' 'a-z')
    exiftool -q -o "$lower.jpg" -ExifByteOrder="$order" -Make=Tavelo -Model=Fixture '-ThumbnailImage<=thumb.jpg' \
        base.jpg
    exiftool -b -ThumbnailImage "$lower.jpg" >"$lower.thumb"
done
exiftool -q -o no_ifd1.jpg -Make=Tavelo -Model=Fixture base.jpg
