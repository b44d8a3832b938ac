#!/usr/bin/env bash
# Makes the Commodore 64 fixtures of this folder with Debian's gimp-cbmplugs (GIMP in batch mode), a writer
# independent of Pixtrel: make-fixtures.sh.  make-pictures.py first writes the cell-legal indexed pictures
# source/lores.png (multicolour, pixels two wide) and source/hires.png (320 x 200 hires), whose palette indices
# are C64 colour numbers; each plug-in then saves one of them in its format.  The Drazpaint file goes to
# source/: the plug-in writes 10052 bytes, one more than the 10051 the readers know, so no reader takes it.
# Last make-packed.py packs three of them in the run-length schemes.  Run it here; it rewrites the files it
# lists.
set -euo pipefail
cd "$(dirname "$0")"
python3 make-pictures.py
export HOME
HOME=$(mktemp -d)
trap 'rm -rf "$HOME"' EXIT
save() { # procedure picture output
  echo "(let* ((image (car (gimp-file-load RUN-NONINTERACTIVE \"$2\" \"$2\")))
               (drawable (car (gimp-image-get-active-drawable image))))
          ($1 RUN-NONINTERACTIVE image drawable \"$3\" \"$3\"))"
}
# The multicolour plug-ins take the context's background colour as the picture's background: black, colour 0.
gimp-console-2.10 -i -n -d -f -b "(gimp-context-set-background '(0 0 0))" \
  -b "$(save file-koala-paint-save source/lores.png koala.kla)" \
  -b "$(save file-interpaint-lores-save source/lores.png interpaint.ipt)" \
  -b "$(save file-interpaint-hires-save source/hires.png interpaint.iph)" \
  -b "$(save file-artist64-save source/lores.png artist.a64)" \
  -b "$(save file-blazing-paddles-save source/lores.png paddles.pi)" \
  -b "$(save file-drazpaint-save source/lores.png source/draz.drz)" \
  -b "$(save file-image-system-save source/lores.png system.ism)" \
  -b "$(save file-vidcom64-save source/lores.png vidcom.vid)" \
  -b "$(save file-artstudio-save source/hires.png studio.art)" \
  -b "$(save file-advanced-artstudio-save source/lores.png advanced.ocp)" \
  -b "(gimp-quit 0)"
python3 make-packed.py
