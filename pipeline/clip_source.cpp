#include "pipeline/clip_source.hpp"

#include "loading/clip_stream.hpp"
#include "loading/compressed_decoder.hpp"

namespace tandro {

void ClipSource::open(const std::string& path, const std::atomic<bool>* cancelRequested, bool imageForVorbis)
{
    openFailure_ = LoadFailure::noFile;
    if (path.empty())
        return;
    openFailure_ = tandro::openFailure(file_.open(path.c_str()));
    if (openFailure_)
        return;
    file_.stopWhen(cancelRequested);
    // A Vorbis file is decoded from memory: read once here, both halves decode the same image.
    if (imageForVorbis && startsLikeVorbis(file_)) {
        FileByteSource reader;
        if (reader.openSameFile(file_) == FileOpenStatus::Ok) {
            reader.stopWhen(cancelRequested);
            image_ = readWholeSource(reader);
        }
    }
    if (image_) {
        memory_ = std::make_unique<MemoryByteSource>(image_.get(), size_t(file_.size()));
        memory_->stopWhen(cancelRequested);
    }
}

std::unique_ptr<ByteSource> ClipSource::reopen() const
{
    if (memory_)
        return std::make_unique<MemoryByteSource>(image_.get(), size_t(file_.size()));
    auto again = std::make_unique<FileByteSource>();
    if (again->openSameFile(file_) != FileOpenStatus::Ok)
        return nullptr;
    return again;
}

} // namespace tandro
