/*
 * Starts reading a stored description on another thread at construction; take() hands over the
 * result, or reads on the calling thread if none could be started.
 */
#include "DescriptionPrefetch.h"

#include <system_error>

#include "report/DescriptionReader.h"
#include "uPrelarioTorvi.h"

DescriptionPrefetch::DescriptionPrefetch(QString folder, QString fileName)
    : folder_(std::move(folder)), fileName_(std::move(fileName)) {
    try {
        // The thread works on its own copies of both strings, not on this object's members.
        reading_ = std::async(std::launch::async, [folder = folder_, fileName = fileName_] {
            return TfrmPrelarioTorvi::readDescription(DescriptionReader(folder), fileName);
        });
    } catch (const std::system_error&) {
        // No thread to be had: take() reads it.
    }
}

MainWindowDescription DescriptionPrefetch::take() {
    if (reading_.valid()) return reading_.get();
    return TfrmPrelarioTorvi::readDescription(DescriptionReader(folder_), fileName_);
}
