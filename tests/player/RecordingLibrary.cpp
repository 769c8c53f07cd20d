// RecordingLibrary.cpp: records and forwards every call of the player's binding.
#include "RecordingLibrary.h"

// 17 significant digits are enough to tell any two doubles apart. Whole numbers such as a handle
// still print plainly, but a float 0.1 reads 0.10000000149011612, which expected strings have to
// allow for.
QString RecordedCall::text() const
{
    QStringList parts;
    for (double a : args)
        parts << QString::number(a, 'g', 17);
    return name + QLatin1Char('(') + parts.join(QStringLiteral(", ")) + QLatin1Char(')');
}

// Installs itself as the binding in force and keeps the one it replaced. That one is kept for
// restoring: forwarded calls go to the Library base class, not to `previous_`. Nested recordings
// must therefore be destroyed in reverse order of creation.
RecordingLibrary::RecordingLibrary() : previous_(Strevo::setLibrary(this)) {}

RecordingLibrary::~RecordingLibrary() { Strevo::setLibrary(previous_); }

// Takes the calls whose arguments are written out in braces, an empty `{}` included. The vector
// overload serves argument lists built at run time.
void RecordingLibrary::add(const char *name, std::initializer_list<double> args)
{
    calls.push_back({QLatin1String(name), args});
}

void RecordingLibrary::add(const char *name, std::vector<double> args)
{
    calls.push_back({QLatin1String(name), std::move(args)});
}

// The name must match exactly, case included, and without the Strevo_ prefix. The calls come in
// the order they were made.
QStringList RecordingLibrary::named(const QString &name) const
{
    QStringList out;
    for (const RecordedCall &c : calls)
        if (c.name == name)
            out << c.text();
    return out;
}

// Filters by name, so what is left can be compared with an expected sequence however often the
// timers fired. ChannelGetInfo is dropped too, while other queries such as ChannelGetLength and
// ChannelStreamsCount stay in the list.
QStringList RecordingLibrary::commands() const
{
    QStringList out;
    for (const RecordedCall &c : calls)
        if (c.name != QLatin1String("ChannelGetState") && c.name != QLatin1String("ChannelGetPosition") &&
            c.name != QLatin1String("ChannelHasEnded") && c.name != QLatin1String("ChannelGetInfo") &&
            c.name != QLatin1String("ChannelGetPairOffset") && c.name != QLatin1String("ChannelGetNaturalSize"))
            out << c.text();
    return out;
}

QStringList RecordingLibrary::attributes() const
{
    QStringList out;
    // args[0] is the handle, so the pairs start at index 1. For (handle, 5, 1, 6, 0.5) the loop
    // stops at 1 and 3 and gives "5=1" and "6=0.5". A call recorded with the handle alone adds
    // nothing.
    for (const RecordedCall &c : calls)
        if (c.name == QLatin1String("ChannelSetAttribute") || c.name == QLatin1String("ChannelSetAttributes"))
            for (size_t i = 1; i + 1 < c.args.size(); i += 2)
                out << QStringLiteral("%1=%2").arg(c.args[i]).arg(c.args[i + 1]);
    // arg() formats with 6 significant digits here, so a float 0.1 shows as 0.1, unlike in text().
    return out;
}

// The pattern of the overrides below: the call is written down first, then forwarded with its
// arguments unchanged. The explicit Library:: matters, as a plain call would be virtual and come
// straight back here.
int32_t RecordingLibrary::Init(StrevoWindow window, uint32_t reserved)
{
    add("Init", {double(window), double(reserved)});
    return Library::Init(window, reserved);
}
int32_t RecordingLibrary::Free()
{
    add("Free", {});
    return Library::Free();
}
uint32_t RecordingLibrary::SetConfig(uint32_t option, uint32_t value)
{
    add("SetConfig", {double(option), double(value)});
    return Library::SetConfig(option, value);
}
// The callback is a pointer and is left out of the record. It is passed on as it is, so the
// devices it reports are not recorded.
int32_t RecordingLibrary::CaptureGetDevices(int32_t deviceClass, StrevoDeviceProc callback, uint32_t user)
{
    add("CaptureGetDevices", {double(deviceClass), double(user)});
    return Library::CaptureGetDevices(deviceClass, callback, user);
}
int32_t RecordingLibrary::StreamCreateFile(const void *name, uint32_t reserved, StrevoWindow window,
                                           uint32_t flags)
{
    // `args` holds numbers, so the name is kept beside it. fromUtf16() copies up to the
    // terminating zero, which makes the text independent of the caller's buffer.
    lastFileName = QString::fromUtf16(static_cast<const char16_t *>(name));
    add("StreamCreateFile", {double(reserved), double(window), double(flags)});
    const int32_t handle = Library::StreamCreateFile(name, reserved, window, flags);
    // The call was recorded before it ran, so its result is added afterwards. This relies on no
    // other call being recorded in between, because back() must still be this entry.
    calls.back().args.push_back(handle);  // the result, last
    return handle;
}
int32_t RecordingLibrary::CaptureCreate(int32_t audioDevice, int32_t videoDevice, uint32_t reserved1,
                                        uint32_t reserved2, uint32_t flags)
{
    add("CaptureCreate", {double(audioDevice), double(videoDevice), double(reserved1),
                          double(reserved2), double(flags)});
    const int32_t handle = Library::CaptureCreate(audioDevice, videoDevice, reserved1, reserved2, flags);
    calls.back().args.push_back(handle);
    return handle;
}
// The handle returned becomes the sixth value, after the five numeric arguments. The pixels are
// not recorded, so a test can check the picture's size and pitch but not its content.
int32_t RecordingLibrary::StreamCreatePicture(const void *pixels, int32_t width, int32_t height, int32_t pitch,
                                              StrevoWindow window, uint32_t flags)
{
    add("StreamCreatePicture", {double(width), double(height), double(pitch), double(window), double(flags)});
    const int32_t handle = Library::StreamCreatePicture(pixels, width, height, pitch, window, flags);
    calls.back().args.push_back(handle);
    return handle;
}
int32_t RecordingLibrary::ChannelSetPicture(int32_t handle, const void *pixels, int32_t width, int32_t height,
                                            int32_t pitch)
{
    add("ChannelSetPicture", {double(handle), double(width), double(height), double(pitch)});
    return Library::ChannelSetPicture(handle, pixels, width, height, pitch);
}
int32_t RecordingLibrary::StreamFree(int32_t handle)
{
    add("StreamFree", {double(handle)});
    return Library::StreamFree(handle);
}
int32_t RecordingLibrary::ChannelPlay(int32_t handle)
{
    add("ChannelPlay", {double(handle)});
    return Library::ChannelPlay(handle);
}
int32_t RecordingLibrary::ChannelPause(int32_t handle)
{
    add("ChannelPause", {double(handle)});
    return Library::ChannelPause(handle);
}
int32_t RecordingLibrary::ChannelGetState(int32_t handle)
{
    add("ChannelGetState", {double(handle)});
    return Library::ChannelGetState(handle);
}
int32_t RecordingLibrary::ChannelHasEnded(int32_t handle)
{
    add("ChannelHasEnded", {double(handle)});
    return Library::ChannelHasEnded(handle);
}
// The length is returned but not recorded, as with the other queries: the record shows what was
// asked, not what Core answered.
double RecordingLibrary::ChannelGetLength(int32_t handle, int32_t mode)
{
    add("ChannelGetLength", {double(handle), double(mode)});
    return Library::ChannelGetLength(handle, mode);
}
double RecordingLibrary::ChannelGetPosition(int32_t handle, int32_t mode)
{
    add("ChannelGetPosition", {double(handle), double(mode)});
    return Library::ChannelGetPosition(handle, mode);
}
int32_t RecordingLibrary::ChannelSetPosition(int32_t handle, double position, int32_t mode)
{
    add("ChannelSetPosition", {double(handle), position, double(mode)});
    return Library::ChannelSetPosition(handle, position, mode);
}
// `info` is filled in by the forwarded call, after the entry was made, and none of it reaches the
// record.
void RecordingLibrary::ChannelGetInfo(int32_t handle, StrevoChannelInfo *info)
{
    add("ChannelGetInfo", {double(handle)});
    Library::ChannelGetInfo(handle, info);
}
void RecordingLibrary::ChannelSetWindow(int32_t handle, uint32_t reserved, StrevoWindow window)
{
    add("ChannelSetWindow", {double(handle), double(reserved), double(window)});
    Library::ChannelSetWindow(handle, reserved, window);
}
void RecordingLibrary::ChannelSetAttribute(int32_t handle, int32_t attribute, float value)
{
    // Widening a float to double is exact, so the record holds precisely the value the player
    // passed.
    add("ChannelSetAttribute", {double(handle), double(attribute), double(value)});
    Library::ChannelSetAttribute(handle, attribute, value);
}
int32_t RecordingLibrary::ChannelSetAttributes(int32_t handle, const int32_t *attributes, const float *values,
                                               int32_t count)
{
    std::vector<double> args{double(handle)};
    // With a null array or a count of 0 or less the loop does not run and the handle alone is
    // recorded. Otherwise attributes {5, 6} with values {1, 0.5} become handle, 5, 1, 6, 0.5, the
    // layout attributes() reads back.
    for (int32_t i = 0; attributes && values && i < count; ++i) {
        args.push_back(double(attributes[i]));
        args.push_back(double(values[i]));
    }
    add("ChannelSetAttributes", std::move(args));
    // Core gets the caller's own arrays and count, so the recording does not change how an odd
    // call is handled.
    return Library::ChannelSetAttributes(handle, attributes, values, count);
}
int32_t RecordingLibrary::ChannelGetNaturalSize(int32_t handle, int32_t *width, int32_t *height)
{
    add("ChannelGetNaturalSize", {double(handle)});
    return Library::ChannelGetNaturalSize(handle, width, height);
}
// The size of the buffer is the one input. The text and the code are outputs and stay out of the
// record.
int32_t RecordingLibrary::GetLastOpenError(char *text, int32_t size, int32_t *code)
{
    add("GetLastOpenError", {double(size)});
    return Library::GetLastOpenError(text, size, code);
}
// The device context is a pointer and is left out, so repaints to different contexts look the same
// in the record.
int32_t RecordingLibrary::ChannelRepaint(int32_t handle, uint32_t reserved, void *deviceContext)
{
    add("ChannelRepaint", {double(handle), double(reserved)});
    return Library::ChannelRepaint(handle, reserved, deviceContext);
}
int32_t RecordingLibrary::ChannelStreamsCount(int32_t handle)
{
    add("ChannelStreamsCount", {double(handle)});
    return Library::ChannelStreamsCount(handle);
}
int32_t RecordingLibrary::ChannelGetStream(int32_t handle, int32_t index, StrevoStreamInfo *info)
{
    add("ChannelGetStream", {double(handle), double(index)});
    return Library::ChannelGetStream(handle, index, info);
}
int32_t RecordingLibrary::ChannelEnableStream(int32_t handle, int32_t index)
{
    add("ChannelEnableStream", {double(handle), double(index)});
    return Library::ChannelEnableStream(handle, index);
}

int32_t RecordingLibrary::ChannelStepFrames(int32_t handle, int32_t frames)
{
    add("ChannelStepFrames", {double(handle), double(frames)});
    return Library::ChannelStepFrames(handle, frames);
}

int32_t RecordingLibrary::StreamCreateFilePair(const void *left, const void *right, uint32_t flags,
                                               StrevoWindow window, uint32_t reserved)
{
    // The flag in the call decides how both names are read: UTF-16 when it is set, otherwise the
    // local 8-bit encoding. Reading one as the other would garble the recorded names.
    const bool wide = (flags & STREVO_FLAG_UNICODE) != 0;
    auto name = [wide](const void *p) {
        // A missing name becomes a null QString, so the record can be made before Core judges the
        // call.
        if (!p)
            return QString();
        return wide ? QString::fromUtf16(static_cast<const char16_t *>(p))
                    : QString::fromLocal8Bit(static_cast<const char *>(p));
    };
    // Both names are replaced on each pair call, even one that fails to open. `lastFileName` is
    // left as it was.
    lastLeftName = name(left);
    lastRightName = name(right);
    add("StreamCreateFilePair", {double(flags), double(window), double(reserved)});
    const int32_t handle = Library::StreamCreateFilePair(left, right, flags, window, reserved);
    calls.back().args.push_back(handle);
    return handle;
}
// The offset and confidence are outputs and not recorded. commands() leaves this call out, so use
// named() to look for it.
int32_t RecordingLibrary::ChannelGetPairOffset(int32_t handle, float *offsetMs, float *confidence)
{
    add("ChannelGetPairOffset", {double(handle)});
    return Library::ChannelGetPairOffset(handle, offsetMs, confidence);
}
