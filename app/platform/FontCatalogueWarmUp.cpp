/*
 * Runs FcInit() on a thread that finish() joins, at the latest on destruction.
 */
#include "FontCatalogueWarmUp.h"

#include <fontconfig/fontconfig.h>

FontCatalogueWarmUp::FontCatalogueWarmUp() : loader_([] { FcInit(); }) {}

FontCatalogueWarmUp::~FontCatalogueWarmUp() { finish(); }

void FontCatalogueWarmUp::finish() {
    if (loader_.joinable())
        loader_.join();
}
