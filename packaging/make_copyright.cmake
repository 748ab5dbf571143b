# cmake -DLICENSE=file -DNOTICES=file -DOUT=file -P make_copyright.cmake
# Our licence first, then the third-party notices, one blank line apart.
file(READ ${LICENSE} license)
file(READ ${NOTICES} notices)
file(WRITE ${OUT} "${license}\n${notices}")
