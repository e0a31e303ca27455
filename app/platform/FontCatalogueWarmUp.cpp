#include "FontCatalogueWarmUp.h"

#include <fontconfig/fontconfig.h>

FontCatalogueWarmUp::FontCatalogueWarmUp() : m_loader([] { FcInit(); }) {}

FontCatalogueWarmUp::~FontCatalogueWarmUp() { finish(); }

void FontCatalogueWarmUp::finish() {
    if (m_loader.joinable())
        m_loader.join();
}
