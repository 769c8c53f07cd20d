// RecordingLibrary.h: a binding that writes down every call the player makes to Core, with its
// arguments, and forwards it to the real library.
#pragma once

#include <QString>
#include <QStringList>

#include <vector>

#include "Strevo.h"

struct RecordedCall {
    QString name;          // export name without the Strevo_ prefix
    std::vector<double> args;  // numeric arguments in order (pointers left out)

    QString text() const;  // "ChannelSetAttribute(132457, 5, 1)"
};

class RecordingLibrary : public Strevo::Library {
public:
    RecordingLibrary();
    ~RecordingLibrary() override;

    std::vector<RecordedCall> calls;

    void clear() { calls.clear(); }
    // The calls with this name, as text.
    QStringList named(const QString &name) const;
    // Every call except the timers' polling (state, position, end of media, a pair's offset) and the picture size
    // the window asks for, as text.
    QStringList commands() const;
    // "attribute=value" of every attribute set, in order: each ChannelSetAttribute call and each
    // attribute of a ChannelSetAttributes call.
    QStringList attributes() const;

    int32_t Init(StrevoWindow window, uint32_t reserved) override;
    int32_t Free() override;
    uint32_t SetConfig(uint32_t option, uint32_t value) override;
    int32_t CaptureGetDevices(int32_t deviceClass, StrevoDeviceProc callback, uint32_t user) override;
    int32_t StreamCreateFile(const void *name, uint32_t reserved, StrevoWindow window,
                             uint32_t flags) override;
    int32_t CaptureCreate(int32_t audioDevice, int32_t videoDevice, uint32_t reserved1,
                          uint32_t reserved2, uint32_t flags) override;
    int32_t StreamFree(int32_t handle) override;
    int32_t GetLastOpenError(char *text, int32_t size, int32_t *code) override;
    int32_t ChannelPlay(int32_t handle) override;
    int32_t ChannelPause(int32_t handle) override;
    int32_t ChannelGetState(int32_t handle) override;
    int32_t ChannelHasEnded(int32_t handle) override;
    double ChannelGetLength(int32_t handle, int32_t mode) override;
    double ChannelGetPosition(int32_t handle, int32_t mode) override;
    int32_t ChannelSetPosition(int32_t handle, double position, int32_t mode) override;
    void ChannelGetInfo(int32_t handle, StrevoChannelInfo *info) override;
    void ChannelSetWindow(int32_t handle, uint32_t reserved, StrevoWindow window) override;
    void ChannelSetAttribute(int32_t handle, int32_t attribute, float value) override;
    // Recorded as "ChannelSetAttributes(handle, attribute, value, attribute, value, ...)".
    int32_t ChannelSetAttributes(int32_t handle, const int32_t *attributes, const float *values,
                                 int32_t count) override;
    int32_t ChannelGetNaturalSize(int32_t handle, int32_t *width, int32_t *height) override;
    int32_t ChannelRepaint(int32_t handle, uint32_t reserved, void *deviceContext) override;
    int32_t ChannelStreamsCount(int32_t handle) override;
    int32_t ChannelGetStream(int32_t handle, int32_t index, StrevoStreamInfo *info) override;
    int32_t ChannelEnableStream(int32_t handle, int32_t index) override;
    int32_t ChannelStepFrames(int32_t handle, int32_t frames) override;
    int32_t StreamCreatePicture(const void *pixels, int32_t width, int32_t height, int32_t pitch,
                                StrevoWindow window, uint32_t flags) override;
    int32_t ChannelSetPicture(int32_t handle, const void *pixels, int32_t width, int32_t height,
                              int32_t pitch) override;

    int32_t StreamCreateFilePair(const void *left, const void *right, uint32_t flags, StrevoWindow window,
                                 uint32_t reserved) override;
    int32_t ChannelGetPairOffset(int32_t handle, float *offsetMs, float *confidence) override;

    QString lastFileName;  // the UTF-16 name of the last StreamCreateFile
    // The UTF-16 names of the last StreamCreateFilePair.
    QString lastLeftName, lastRightName;

private:
    void add(const char *name, std::initializer_list<double> args);
    void add(const char *name, std::vector<double> args);
    Strevo::Library *previous_;
};
