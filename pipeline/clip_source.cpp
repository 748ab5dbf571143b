/*
 * Opens a clip file once and makes further readers from that open file rather than from its path.
 */
#include "pipeline/clip_source.hpp"

#include "loading/clip_stream.hpp"

namespace tandro {

void ClipSource::open(const std::string& path, const std::atomic<bool>* cancelRequested)
{
    openFailure_ = LoadFailure::noFile;
    if (path.empty())
        return;
    // Qualified because the member function of the same name hides the free one.
    openFailure_ = tandro::openFailure(file_.open(path.c_str()));
    if (openFailure_)
        return;
    file_.stopWhen(cancelRequested);
}

std::unique_ptr<ByteSource> ClipSource::reopen() const
{
    auto again = std::make_unique<FileByteSource>();
    if (again->openSameFile(file_) != FileOpenStatus::Ok)
        return nullptr;
    return again;
}

} // namespace tandro
