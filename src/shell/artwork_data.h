// The pictures built into the program (generated from resources/*.png).
#pragma once

struct EmbeddedPicture {
    const char* name;
    const unsigned char* data; // a PNG file
    unsigned size;
};

extern const EmbeddedPicture embeddedPictures[];
extern const int embeddedPictureCount;
