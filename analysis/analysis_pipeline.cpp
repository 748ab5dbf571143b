#include "analysis/analysis_pipeline.hpp"

#include "analysis/key_detector.hpp"
#include "analysis/onset_envelope.hpp"
#include "analysis/tempo_estimator.hpp"
#include "analysis/stream_analyzer.hpp"
#include "loading/byte_source.hpp"
#include "loading/clip_stream.hpp"
#include "loading/compressed_decoder.hpp"

#include <cstring>
#include <memory>
#include <thread>
#include <vector>

namespace tandro {

void fileNameOfPath(const std::string& path, char (&out)[160])
{
    const size_t cut = path.find_last_of("/\\");
    const size_t start = cut == std::string::npos ? 0 : cut + 1;
    size_t length = path.size() - start;
    if (length > 159) {
        // Never end inside a UTF-8 character: drop the continuation bytes (10xxxxxx) of the one
        // that straddles the limit, at most three, so a name in another encoding still keeps 156.
        length = 159;
        const auto continuation = [&](size_t i) { return (static_cast<unsigned char>(path[i]) & 0xC0) == 0x80; };
        for (int dropped = 0; dropped < 3 && continuation(start + length); ++dropped)
            --length;
    }
    std::memcpy(out, path.data() + start, length);
    std::memset(out + length, 0, sizeof(out) - length);
}

void analyzeDecodedClip(const DecodedClip& clip, ClipAnalysis& record)
{
    float tempo = defaultTempoBpm;
    float confidence = 0.0f;
    float phase = 0.0f;
    {
        std::vector<float> envelope;
        double rate = 0.0;
        computeOnsetEnvelope(clip, envelope, rate);
        tempoOfEnvelope(envelope, rate, tempo, confidence, phase);
    }

    int32_t root = 0;
    int32_t mode = 0;
    float keyConfidence = 0.0f;
    detectKey(clip, root, mode, keyConfidence);
    fillAnalysisRecord(tempo, confidence, phase, root, mode, keyConfidence,
                       clipDurationSec(clip.frameCount, clip.sampleRate), record);
}

PipelineResult analyzeClipFile(const std::string& path, std::atomic<int32_t>* progress,
                               const std::atomic<bool>* cancelRequested)
{
    return analyzeClipFile(path, progress, cancelRequested, 0);
}

PipelineResult analyzeClipFile(const std::string& path, std::atomic<int32_t>* progress,
                               const std::atomic<bool>* cancelRequested, unsigned threads)
{
    PipelineResult result;
    auto publish = [progress](int32_t value) {
        if (progress != nullptr)
            progress->store(value, std::memory_order_relaxed);
    };
    auto cancelled = [cancelRequested]() {
        return cancelRequested != nullptr && cancelRequested->load(std::memory_order_relaxed);
    };

    publish(10);
    if (cancelled()) {
        result.outcome = PipelineOutcome::cancelled;
        return result;
    }

    // Decoding and analysis run together, block by block. With a second thread, a long clip's
    // second half is decoded and analysed on a thread of its own (a shorter one has its onset
    // work there instead).
    const bool twoThreads = (threads == 0 ? std::thread::hardware_concurrency() : threads) >= 2;
    const OnsetThreading threading = twoThreads ? OnsetThreading::OwnThread : OnsetThreading::SameThread;
    auto failedToOpen = [&](const char* message) {
        if (cancelled())
            result.outcome = PipelineOutcome::cancelled;
        else
            result.message = message;
        return result;
    };
    if (path.empty())
        return failedToOpen("no file");
    FileByteSource file;
    if (const char* failure = openFailureMessage(file.open(path.c_str())))
        return failedToOpen(failure);
    file.stopWhen(cancelRequested);
    // A Vorbis file is decoded from memory: read once here, both halves decode the same image.
    std::unique_ptr<uint8_t[]> image;
    std::unique_ptr<MemoryByteSource> memory;
    if (twoThreads && startsLikeVorbis(file)) {
        // Through a reader of its own, so that a failed read leaves `file` as it was.
        FileByteSource reader;
        if (reader.openSameFile(file) == FileOpenStatus::Ok) {
            reader.stopWhen(cancelRequested);
            image = readWholeSource(reader);
        }
    }
    if (image) {
        memory = std::make_unique<MemoryByteSource>(image.get(), size_t(file.size()));
        memory->stopWhen(cancelRequested);
    }
    ByteSource& source = memory ? static_cast<ByteSource&>(*memory) : file;
    SecondReader secondReader;
    if (twoThreads) {
        secondReader.first = &source;
        secondReader.open = [&file, &image, &memory]() -> std::unique_ptr<ByteSource> {
            if (memory)
                return std::make_unique<MemoryByteSource>(image.get(), size_t(file.size()));
            auto again = std::make_unique<FileByteSource>();
            if (again->openSameFile(file) != FileOpenStatus::Ok)
                return nullptr;
            return again;
        };
    }
    ClipAnalysis record{};
    {
        StreamAnalyzer analyzer(cancelRequested, threading, secondReader);
        ClipStreamResult stream = streamClip(source, analyzer);
        if (analyzer.handedOver() && !cancelled()) {
            stream.outcome = ClipStreamOutcome::Loaded;
            stream.frameCount = analyzer.handedOverFrames();
        }
        if (stream.outcome == ClipStreamOutcome::Stopped || cancelled()) {
            result.outcome = PipelineOutcome::cancelled;
            return result;
        }
        if (stream.outcome == ClipStreamOutcome::Failed) {
            // Nothing of what the analysis saw lands: a clip that breaks a limit is only
            // known to at its end.
            result.outcome = PipelineOutcome::decodeFailed;
            result.message = stream.message.empty() ? "cannot read file" : stream.message;
            return result;
        }
        publish(55);
        if (!analyzer.finish(stream.frameCount, record)) {
            // The header misstated the length, and the key's frames depend on it: once more
            // through the file for the key alone.
            KeyPass keyPass(cancelRequested, stream.frameCount);
            const ClipStreamResult again = streamClipFile(path.c_str(), keyPass, cancelRequested);
            if (again.outcome == ClipStreamOutcome::Stopped || cancelled()) {
                result.outcome = PipelineOutcome::cancelled;
                return result;
            }
            if (again.outcome != ClipStreamOutcome::Loaded || again.frameCount != stream.frameCount) {
                // The file changed under the job.
                result.outcome = PipelineOutcome::decodeFailed;
                result.message = again.message.empty() ? "read error" : again.message;
                return result;
            }
            keyPass.finish(record);
        }
    }
    publish(90);
    fileNameOfPath(path, record.fileName);
    result.analysis = record;
    result.outcome = PipelineOutcome::analysed;
    return result;
}

} // namespace tandro
