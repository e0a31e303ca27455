#pragma once

#include <thread>

// Loads fontconfig's configuration and font caches on a thread of its own, so that the first
// text measured finds them ready. Meant to be made before the application object: connecting
// to the display is mostly waiting, and the loading fills it.
class FontCatalogueWarmUp {
public:
    FontCatalogueWarmUp();
    ~FontCatalogueWarmUp();
    FontCatalogueWarmUp(const FontCatalogueWarmUp&) = delete;
    FontCatalogueWarmUp& operator=(const FontCatalogueWarmUp&) = delete;

    // Waits for the loading to end. Call it before anything measures text, so that Qt does not
    // load the same configuration a second time beside it.
    void finish();

private:
    std::thread loader_;
};
