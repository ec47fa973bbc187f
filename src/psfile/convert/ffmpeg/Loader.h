/// FFmpeg is never linked: its libraries are opened by name, in the major versions of the headers that we were
/// compiled against, and every call goes through Av(). Where they are missing, only conversion is lost.
#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavfilter/avfilter.h>
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/pixdesc.h>
#include <libswresample/swresample.h>
}

#include <string>
#include <vector>

// clang-format off
#define KORVELPI_AVCODEC_FUNCTIONS(F) \
    F(av_get_audio_frame_duration2) F(av_get_bits_per_sample) F(av_new_packet) F(av_packet_alloc) F(av_packet_free) \
    F(av_packet_move_ref) F(av_packet_rescale_ts) F(av_packet_unref) F(avcodec_alloc_context3) \
    F(avcodec_decode_subtitle2) F(avcodec_find_decoder) F(avcodec_find_encoder) F(avcodec_flush_buffers) \
    F(avcodec_free_context) F(avcodec_is_open) F(avcodec_open2) F(avcodec_parameters_alloc) \
    F(avcodec_parameters_copy) F(avcodec_parameters_free) F(avcodec_parameters_from_context) \
    F(avcodec_parameters_to_context) F(avcodec_receive_frame) F(avcodec_receive_packet) F(avcodec_send_frame) \
    F(avcodec_send_packet) F(avsubtitle_free)
#define KORVELPI_AVFORMAT_FUNCTIONS(F) \
    F(av_guess_format) F(av_interleaved_write_frame) F(av_read_frame) F(av_write_trailer) \
    F(avformat_alloc_output_context2) F(avformat_close_input) F(avformat_free_context) \
    F(avformat_index_get_entries_count) F(avformat_index_get_entry) F(avformat_new_stream) F(avformat_open_input) \
    F(avformat_query_codec) F(avformat_write_header) F(avio_closep) F(avio_open2) F(avio_size)
#define KORVELPI_AVUTIL_FUNCTIONS(F) \
    F(av_audio_fifo_alloc) F(av_audio_fifo_free) F(av_audio_fifo_read) F(av_audio_fifo_size) F(av_audio_fifo_write) \
    F(av_channel_layout_copy) F(av_channel_layout_default) F(av_d2q) F(av_dict_free) F(av_dict_set) \
    F(av_frame_alloc) F(av_frame_free) F(av_frame_get_buffer) F(av_get_pix_fmt_name) \
    F(av_log_get_level) F(av_log_set_level) F(av_mallocz) F(av_rescale_q) F(av_samples_set_silence) F(av_strdup)
#define KORVELPI_AVFILTER_FUNCTIONS(F) \
    F(av_buffersink_get_frame) F(av_buffersrc_write_frame) F(avfilter_get_by_name) F(avfilter_graph_alloc) \
    F(avfilter_graph_config) F(avfilter_graph_create_filter) F(avfilter_graph_free) F(avfilter_graph_parse_ptr) \
    F(avfilter_inout_alloc) F(avfilter_inout_free)
#define KORVELPI_SWRESAMPLE_FUNCTIONS(F) \
    F(swr_alloc_set_opts2) F(swr_convert_frame) F(swr_free) F(swr_get_delay) F(swr_init)
// clang-format on

/// One library, opened by name.
class LibWrapper {
public:
    /// `major` may be null.
    static std::string MakeLibraryName(const char* name, const char* major);

    LibWrapper(const LibWrapper&) = delete;
    LibWrapper& operator=(const LibWrapper&) = delete;

    virtual bool Load();
    void Unload();
    /// The library is open and has every function.
    bool IsLoaded() const { return loaded_; }

protected:
    LibWrapper(const char* name, const char* major) : fileName_(MakeLibraryName(name, major)) {}
    virtual ~LibWrapper();

    /// Calls Resolve for each function.
    virtual void LoadSymbols() = 0;

    template <typename Function>
    void Resolve(Function*& function, const char* name) {
        function = reinterpret_cast<Function*>(Find(name));
    }

private:
    void* Find(const char* name);

    std::string fileName_;
    void* handle_ = nullptr;
    bool loaded_ = false;
};

#define KORVELPI_DECLARE(function) decltype(&::function) function = nullptr;
#define KORVELPI_RESOLVE(function) Resolve(function, #function);
#define KORVELPI_LIBRARY(Class, name, major, FUNCTIONS)             \
    class Class : public LibWrapper {                               \
    public:                                                         \
        Class() : LibWrapper(name, AV_STRINGIFY(major)) {}          \
        FUNCTIONS(KORVELPI_DECLARE)                                 \
                                                                    \
    private:                                                        \
        void LoadSymbols() override { FUNCTIONS(KORVELPI_RESOLVE) } \
    }

KORVELPI_LIBRARY(AVCodecLib, "avcodec", LIBAVCODEC_VERSION_MAJOR, KORVELPI_AVCODEC_FUNCTIONS);
KORVELPI_LIBRARY(AVFormatLib, "avformat", LIBAVFORMAT_VERSION_MAJOR, KORVELPI_AVFORMAT_FUNCTIONS);
KORVELPI_LIBRARY(AVUtilLib, "avutil", LIBAVUTIL_VERSION_MAJOR, KORVELPI_AVUTIL_FUNCTIONS);
KORVELPI_LIBRARY(AVFilterLib, "avfilter", LIBAVFILTER_VERSION_MAJOR, KORVELPI_AVFILTER_FUNCTIONS);
KORVELPI_LIBRARY(SWResampleLib, "swresample", LIBSWRESAMPLE_VERSION_MAJOR, KORVELPI_SWRESAMPLE_FUNCTIONS);

#undef KORVELPI_LIBRARY
#undef KORVELPI_RESOLVE
#undef KORVELPI_DECLARE

/// Libraries that are of use only together.
class MultiLibWrapper {
public:
    /// Tries each, also after a failure.
    bool LoadAll();
    bool AllLoaded() const;
    void UnloadAll();
    bool Reload();

protected:
    void Register(LibWrapper& library) { libraries_.push_back(&library); }

private:
    std::vector<LibWrapper*> libraries_;
};

class av_init final : public MultiLibWrapper,
                      public AVCodecLib,
                      public AVFormatLib,
                      public AVUtilLib,
                      public AVFilterLib,
                      public SWResampleLib {
public:
    /// Opens the libraries.
    av_init();

    /// Loading any one of them loads all.
    bool Load() override { return LoadAll(); }
};

/// The process's loader, for any thread. The first call opens the libraries: they bring some two hundred others
/// with them, which a host that converts nothing is spared. Ask AllLoaded before calling anything.
const av_init& Av();
