#pragma once

// The plug-in's own VST3 interfaces, for tests that drive it the way a particular host does rather
// than the way JUCE's hosting does: behind JUCE's hosting (RawVst3), or loaded by a host made of
// nothing but those interfaces (BareVst3Host).

#include <juce_audio_processors/juce_audio_processors.h>

#define JUCE_VST3HEADERS_INCLUDE_HEADERS_ONLY 1
#include <juce_audio_processors/format_types/juce_VST3Headers.h>
#undef JUCE_VST3HEADERS_INCLUDE_HEADERS_ONLY

#include <algorithm>
#include <atomic>
#include <cstring>
#include <deque>
#include <dlfcn.h>
#include <map>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

/** One parameter's points within one block, as a host sends them or a plug-in reports them. */
class PointQueue final : public Steinberg::Vst::IParamValueQueue
{
public:
    explicit PointQueue (Steinberg::Vst::ParamID idIn) : id (idIn) {}

    void add (Steinberg::int32 offset, double value) { points.push_back ({ offset, value }); }

    /** The value of the last point; the queue must have one. */
    double lastValue() const { return points.back().second; }

    Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID, void** obj) override
    {
        *obj = nullptr;
        return Steinberg::kNoInterface;
    }
    Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
    Steinberg::uint32 PLUGIN_API release() override { return 1; }

    Steinberg::Vst::ParamID PLUGIN_API getParameterId() override { return id; }
    Steinberg::int32 PLUGIN_API getPointCount() override { return (Steinberg::int32) points.size(); }

    Steinberg::tresult PLUGIN_API getPoint (Steinberg::int32 index, Steinberg::int32& offset, Steinberg::Vst::ParamValue& value) override
    {
        if (index < 0 || index >= getPointCount())
            return Steinberg::kResultFalse;
        offset = points[(size_t) index].first;
        value = points[(size_t) index].second;
        return Steinberg::kResultTrue;
    }

    Steinberg::tresult PLUGIN_API addPoint (Steinberg::int32 offset, Steinberg::Vst::ParamValue value, Steinberg::int32& index) override
    {
        index = getPointCount();
        add (offset, value);
        return Steinberg::kResultTrue;
    }

private:
    Steinberg::Vst::ParamID id;
    std::vector<std::pair<Steinberg::int32, double>> points;
};

/** The parameter changes of one block, the host's or the plug-in's: a queue per parameter that
    has points in it. */
class ParameterChanges final : public Steinberg::Vst::IParameterChanges
{
public:
    PointQueue& queueFor (Steinberg::Vst::ParamID id)
    {
        for (size_t i = 0; i < ids.size(); ++i)
            if (ids[i] == id)
                return queues[i];
        ids.push_back (id);
        return queues.emplace_back (id);
    }

    /** Calls back with each parameter's ID and its queue, in the order they were added. */
    template <typename Callback>
    void forEach (Callback&& callback) const
    {
        for (size_t i = 0; i < ids.size(); ++i)
            callback (ids[i], queues[i]);
    }

    void clear()
    {
        ids.clear();
        queues.clear();
    }

    Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID, void** obj) override
    {
        *obj = nullptr;
        return Steinberg::kNoInterface;
    }
    Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
    Steinberg::uint32 PLUGIN_API release() override { return 1; }

    Steinberg::int32 PLUGIN_API getParameterCount() override { return (Steinberg::int32) queues.size(); }

    Steinberg::Vst::IParamValueQueue* PLUGIN_API getParameterData (Steinberg::int32 index) override
    {
        return index >= 0 && index < getParameterCount() ? &queues[(size_t) index] : nullptr;
    }

    Steinberg::Vst::IParamValueQueue* PLUGIN_API addParameterData (const Steinberg::Vst::ParamID& id, Steinberg::int32& index) override
    {
        auto& queue = queueFor (id);
        index = (Steinberg::int32) (std::find (ids.begin(), ids.end(), id) - ids.begin());
        return &queue;
    }

private:
    std::vector<Steinberg::Vst::ParamID> ids;
    std::deque<PointQueue> queues;  // a deque: a queue handed out stays where it is as others are added
};

/** The plug-in's own component and audio processor behind JUCE's hosting. */
struct RawVst3
{
    explicit RawVst3 (juce::AudioPluginInstance& instance)
    {
        struct Visitor : juce::ExtensionsVisitor
        {
            void visitVST3Client (const VST3Client& client) override { component = client.getIComponentPtr(); }
            Steinberg::Vst::IComponent* component = nullptr;
        } visitor;
        instance.getExtensions (visitor);
        component = visitor.component;

        if (component != nullptr)
            component->queryInterface (Steinberg::Vst::IAudioProcessor_iid, (void**) &processor);
    }

    ~RawVst3()
    {
        if (processor != nullptr)
            processor->release();
    }

    RawVst3 (const RawVst3&) = delete;
    RawVst3& operator= (const RawVst3&) = delete;

    Steinberg::Vst::IComponent* component = nullptr;
    Steinberg::Vst::IAudioProcessor* processor = nullptr;
};

/** One realtime block of 32-bit samples for IAudioProcessor::process, on one stereo input and
    output bus that share the given channels, so it is processed in place. */
struct InPlaceStereoBlock
{
    InPlaceStereoBlock (float* left, float* right, int numSamples) : channels { left, right }
    {
        input.numChannels = output.numChannels = 2;
        input.channelBuffers32 = output.channelBuffers32 = channels;

        data.processMode = Steinberg::Vst::kRealtime;
        data.symbolicSampleSize = Steinberg::Vst::kSample32;
        data.numSamples = numSamples;
        data.numInputs = data.numOutputs = 1;
        data.inputs = &input;
        data.outputs = &output;
    }

    InPlaceStereoBlock (const InPlaceStereoBlock&) = delete;
    InPlaceStereoBlock& operator= (const InPlaceStereoBlock&) = delete;

    float* channels[2];
    Steinberg::Vst::AudioBusBuffers input {}, output {};
    Steinberg::Vst::ProcessData data;
};

/** A host made of nothing but the VST3 interfaces: it loads the plug-in's module itself, makes
    its component and edit controller, connects them and drives them from the calling thread. It
    offers the plug-in no run loop, as a host does that has no editor open (Ardour without its
    window, for instance): on Linux JUCE's wrapper then runs JUCE's messages on a thread of its
    own, and none of the host's calls comes from JUCE's message thread.

    The host keeps a value for each parameter, as hosts do: its own changes go to the edit
    controller at once and to the processor with the next block; what the processor reports from a
    block it shows in the edit controller. What the edit controller tells it (performEdit) it takes
    as the value at once and sends to the processor with the next block, or, as Ardour 7 does,
    keeps until the next block and only then sets as if it were its own change, after whatever it
    set in between. A restart that says the values changed has it read them all again from the
    edit controller, on its own thread, before the next block.

    It can show the edit controller's editor in a native window of its own. Its frame offers no run
    loop either, so the plug-in's own message thread runs the editor. */
class BareVst3Host final : public Steinberg::Vst::IHostApplication,
                           public Steinberg::Vst::IComponentHandler,
                           public Steinberg::Vst::IUnitHandler,
                           public Steinberg::IPlugFrame
{
public:
    enum class Edits { takenAtOnce, playedBackWithTheNextBlock };

    BareVst3Host (const juce::String& bundlePath, double sampleRate, int blockSize, Edits editsIn = Edits::takenAtOnce)
        : edits (editsIn)
    {
        const auto binary = juce::File (bundlePath).getChildFile ("Contents").getChildFile ("x86_64-linux")
                                .getChildFile (juce::File (bundlePath).getFileNameWithoutExtension() + ".so");
        module = ::dlopen (binary.getFullPathName().toRawUTF8(), RTLD_NOW | RTLD_LOCAL);
        if (module == nullptr)
        {
            problem = "cannot load " + binary.getFullPathName() + ": " + juce::String (::dlerror());
            return;
        }

        using ModuleEntry = bool (*) (void*);
        using GetPluginFactory = Steinberg::IPluginFactory* (PLUGIN_API*) ();
        const auto entry = (ModuleEntry) ::dlsym (module, "ModuleEntry");
        const auto getFactory = (GetPluginFactory) ::dlsym (module, "GetPluginFactory");
        if (entry == nullptr || getFactory == nullptr || ! entry (module))
        {
            problem = "the module has no VST3 entry points";
            return;
        }
        entered = true;

        factory = getFactory();
        if (factory == nullptr)
        {
            problem = "no factory";
            return;
        }

        Steinberg::IPluginFactory3* factory3 = nullptr;
        if (factory->queryInterface (Steinberg::IPluginFactory3_iid, (void**) &factory3) == Steinberg::kResultOk)
        {
            factory3->setHostContext (hostContext());
            factory3->release();
        }

        for (Steinberg::int32 i = 0; i < factory->countClasses() && component == nullptr; ++i)
        {
            Steinberg::PClassInfo info;
            if (factory->getClassInfo (i, &info) == Steinberg::kResultOk && std::strcmp (info.category, kVstAudioEffectClass) == 0)
                factory->createInstance (info.cid, Steinberg::Vst::IComponent_iid, (void**) &component);
        }
        if (component == nullptr || component->initialize (hostContext()) != Steinberg::kResultOk)
        {
            problem = "no component";
            return;
        }

        Steinberg::TUID controllerId;
        if (component->getControllerClassId (controllerId) != Steinberg::kResultOk
            || factory->createInstance (controllerId, Steinberg::Vst::IEditController_iid, (void**) &controller) != Steinberg::kResultOk
            || controller == nullptr || controller->initialize (hostContext()) != Steinberg::kResultOk)
        {
            problem = "no edit controller";
            return;
        }

        component->queryInterface (Steinberg::Vst::IConnectionPoint_iid, (void**) &componentPoint);
        controller->queryInterface (Steinberg::Vst::IConnectionPoint_iid, (void**) &controllerPoint);
        if (componentPoint == nullptr || controllerPoint == nullptr)
        {
            problem = "the component and the edit controller cannot be connected";
            return;
        }
        componentPoint->connect (controllerPoint);
        controllerPoint->connect (componentPoint);
        controller->setComponentHandler (this);

        Steinberg::MemoryStream state;
        if (component->getState (&state) == Steinberg::kResultOk)
        {
            state.seek (0, Steinberg::IBStream::kIBSeekSet, nullptr);
            controller->setComponentState (&state);
        }

        readValuesFromController();

        component->queryInterface (Steinberg::Vst::IAudioProcessor_iid, (void**) &processor);
        if (processor == nullptr)
        {
            problem = "no audio processor";
            return;
        }

        component->activateBus (Steinberg::Vst::kAudio, Steinberg::Vst::kInput, 0, true);
        component->activateBus (Steinberg::Vst::kAudio, Steinberg::Vst::kOutput, 0, true);
        Steinberg::Vst::ProcessSetup setup { Steinberg::Vst::kRealtime, Steinberg::Vst::kSample32, blockSize, sampleRate };
        if (processor->setupProcessing (setup) != Steinberg::kResultTrue || component->setActive (true) != Steinberg::kResultOk)
        {
            problem = "the processor did not start";
            return;
        }
        processor->setProcessing (true);
        started = true;
    }

    ~BareVst3Host()
    {
        closeEditor();
        if (started)
        {
            processor->setProcessing (false);
            component->setActive (false);
        }
        if (componentPoint != nullptr && controllerPoint != nullptr)
        {
            componentPoint->disconnect (controllerPoint);
            controllerPoint->disconnect (componentPoint);
        }
        for (auto* connection : { componentPoint, controllerPoint })
            if (connection != nullptr)
                connection->release();
        if (processor != nullptr)
            processor->release();
        if (controller != nullptr)
        {
            controller->setComponentHandler (nullptr);
            controller->terminate();
            controller->release();
        }
        if (component != nullptr)
        {
            component->terminate();
            component->release();
        }
        if (factory != nullptr)
            factory->release();
        if (entered)
            if (const auto exit = (bool (*)()) ::dlsym (module, "ModuleExit"))
                exit();
        if (module != nullptr)
            ::dlclose (module);
    }

    BareVst3Host (const BareVst3Host&) = delete;
    BareVst3Host& operator= (const BareVst3Host&) = delete;

    bool isReady() const { return started; }
    /** Why the host is not ready. */
    juce::String problem;

    /** The edit controller's program-change parameter, or kNoParamId. */
    Steinberg::Vst::ParamID programParameter() const
    {
        for (Steinberg::int32 i = 0; i < controller->getParameterCount(); ++i)
        {
            Steinberg::Vst::ParameterInfo info {};
            if (controller->getParameterInfo (i, info) == Steinberg::kResultOk
                && (info.flags & Steinberg::Vst::ParameterInfo::kIsProgramChange) != 0)
                return info.id;
        }
        return Steinberg::Vst::kNoParamId;
    }

    /** A change of the host's own: to the edit controller now, to the processor with the next block. */
    void set (Steinberg::Vst::ParamID id, double value)
    {
        controller->setParamNormalized (id, value);
        const std::scoped_lock lock (mutex);
        values[id] = value;
        forProcessor[id] = value;
    }

    /** The value the host holds for the parameter. */
    double valueOf (Steinberg::Vst::ParamID id) const
    {
        const std::scoped_lock lock (mutex);
        const auto found = values.find (id);
        return found != values.end() ? found->second : -1.0;
    }

    /** The edit controller's own value of the parameter, as the host reads it back. */
    double controllerValueOf (Steinberg::Vst::ParamID id) const { return controller->getParamNormalized (id); }

    /** The IDs of the edit controller's parameters. */
    std::vector<Steinberg::Vst::ParamID> parameterIds() const
    {
        std::vector<Steinberg::Vst::ParamID> ids;
        for (Steinberg::int32 i = 0; i < controller->getParameterCount(); ++i)
        {
            Steinberg::Vst::ParameterInfo info {};
            if (controller->getParameterInfo (i, info) == Steinberg::kResultOk)
                ids.push_back (info.id);
        }
        return ids;
    }

    /** Every value the host holds, as it saves them beside the component's state. */
    std::map<Steinberg::Vst::ParamID, double> allValues() const
    {
        const std::scoped_lock lock (mutex);
        return values;
    }

    /** Loads a state into the component and the edit controller, as a host restores a session or
        loads a preset of its own, holding (as Ardour 7 does) a lock of its own over both calls. */
    bool loadState (const juce::MemoryBlock& state)
    {
        const HostCall call (*this);
        Steinberg::MemoryStream stream;
        Steinberg::int32 written = 0;
        stream.write (const_cast<void*> (state.getData()), (Steinberg::int32) state.getSize(), &written);
        stream.seek (0, Steinberg::IBStream::kIBSeekSet, nullptr);
        if (component->setState (&stream) != Steinberg::kResultOk)
            return false;
        stream.seek (0, Steinberg::IBStream::kIBSeekSet, nullptr);
        return controller->setComponentState (&stream) == Steinberg::kResultOk;
    }

    struct Calls
    {
        int edits = 0, restarts = 0, valueRestarts = 0, restartsWithinHostCalls = 0, programListChanges = 0;
        Steinberg::int32 lastProgram = -1;
        /** The program as Ardour 7 reads it back when told of one: the program-change parameter's
            value as a float, times the last program's index, truncated. */
        int programReadBack = -1;
    };

    /** What the plug-in has called on the host so far. */
    Calls calls() const
    {
        const std::scoped_lock lock (mutex);
        return counted;
    }

    /** Processes the samples in place as one block, with the changes waiting for the processor
        and the play head, if given; then shows the processor's reported changes in the controller. */
    bool process (juce::AudioBuffer<float>& buffer, int start, int length, Steinberg::Vst::ProcessContext* context = nullptr)
    {
        if (valuesChanged.exchange (false))
            readValuesFromController();

        std::map<Steinberg::Vst::ParamID, double> playedBack;
        {
            const std::scoped_lock lock (mutex);
            playedBack.swap (editsToPlayBack);
        }
        for (const auto& [id, value] : playedBack)
            set (id, value);

        input.clear();
        output.clear();
        {
            const std::scoped_lock lock (mutex);
            for (const auto& [id, value] : forProcessor)
                input.queueFor (id).add (0, value);
            forProcessor.clear();
        }

        InPlaceStereoBlock block (buffer.getWritePointer (0, start), buffer.getWritePointer (1, start), length);
        block.data.inputParameterChanges = &input;
        block.data.outputParameterChanges = &output;
        block.data.processContext = context;
        if (processor->process (block.data) != Steinberg::kResultTrue)
            return false;

        output.forEach ([this] (Steinberg::Vst::ParamID id, const PointQueue& queue)
        {
            {
                const std::scoped_lock lock (mutex);
                values[id] = queue.lastValue();
            }
            controller->setParamNormalized (id, queue.lastValue());
        });
        return true;
    }

    /** Attaches the edit controller's editor to a native window of the host's (on Linux an X
        window's ID); false if it has none. */
    bool openEditor (void* parentWindow)
    {
        closeEditor();
        view = controller->createView (Steinberg::Vst::ViewType::kEditor);
        if (view == nullptr || view->isPlatformTypeSupported (Steinberg::kPlatformTypeX11EmbedWindowID) != Steinberg::kResultTrue)
        {
            closeEditor();
            return false;
        }
        view->setFrame (this);
        if (view->attached (parentWindow, Steinberg::kPlatformTypeX11EmbedWindowID) != Steinberg::kResultOk)
        {
            closeEditor();
            return false;
        }
        editorAttached = true;
        return true;
    }

    /** Detaches the editor and lets it go, as a host closes the plug-in's window. */
    void closeEditor()
    {
        if (view == nullptr)
            return;
        if (editorAttached)
            view->removed();
        view->setFrame (nullptr);
        view->release();
        view = nullptr;
        editorAttached = false;
    }

    /** Gives the editor a size, as a host does when its window changes size: without asking the
        view first what size it allows, as Ardour 7 does. */
    bool giveEditorSize (int width, int height)
    {
        Steinberg::ViewRect size (0, 0, width, height);
        return view != nullptr && view->canResize() == Steinberg::kResultTrue && view->onSize (&size) == Steinberg::kResultTrue;
    }

    /** The size the editor last asked its frame for. */
    juce::Rectangle<int> editorSize() const
    {
        const std::scoped_lock lock (mutex);
        return editorArea;
    }

    /** The component's state, as a host saves it. */
    juce::MemoryBlock componentState()
    {
        Steinberg::MemoryStream state;
        if (component->getState (&state) != Steinberg::kResultOk)
            return {};
        return { state.getData(), (size_t) state.getSize() };
    }

    //==============================================================================
    Steinberg::tresult PLUGIN_API getName (Steinberg::Vst::String128 name) override
    {
        const char text[] = "Vorn tests";
        for (size_t i = 0; i < sizeof (text); ++i)
            name[i] = (Steinberg::Vst::TChar) text[i];
        return Steinberg::kResultOk;
    }

    Steinberg::tresult PLUGIN_API createInstance (Steinberg::TUID, Steinberg::TUID, void** obj) override
    {
        *obj = nullptr;
        return Steinberg::kResultFalse;
    }

    Steinberg::tresult PLUGIN_API beginEdit (Steinberg::Vst::ParamID) override { return Steinberg::kResultOk; }
    Steinberg::tresult PLUGIN_API endEdit (Steinberg::Vst::ParamID) override { return Steinberg::kResultOk; }
    Steinberg::tresult PLUGIN_API restartComponent (Steinberg::int32 flags) override
    {
        const std::scoped_lock lock (mutex);
        ++counted.restarts;
        // Ardour 7 takes its own lock again here, and waits for good.
        if (hostCallThread == std::this_thread::get_id())
            ++counted.restartsWithinHostCalls;
        if ((flags & Steinberg::Vst::kParamValuesChanged) != 0)
        {
            ++counted.valueRestarts;
            valuesChanged = true;
        }
        return Steinberg::kResultOk;
    }

    Steinberg::tresult PLUGIN_API performEdit (Steinberg::Vst::ParamID id, Steinberg::Vst::ParamValue value) override
    {
        const std::scoped_lock lock (mutex);
        ++counted.edits;
        if (edits == Edits::playedBackWithTheNextBlock)
        {
            editsToPlayBack[id] = value;
            return Steinberg::kResultOk;
        }
        values[id] = value;
        forProcessor[id] = value;
        return Steinberg::kResultOk;
    }

    Steinberg::tresult PLUGIN_API notifyUnitSelection (Steinberg::Vst::UnitID) override { return Steinberg::kResultOk; }

    Steinberg::tresult PLUGIN_API notifyProgramListChange (Steinberg::Vst::ProgramListID, Steinberg::int32 program) override
    {
        int readBack = -1;
        for (Steinberg::int32 i = 0; i < controller->getParameterCount(); ++i)
        {
            Steinberg::Vst::ParameterInfo info {};
            if (controller->getParameterInfo (i, info) == Steinberg::kResultOk
                && (info.flags & Steinberg::Vst::ParameterInfo::kIsProgramChange) != 0)
                readBack = (int) ((float) controller->getParamNormalized (info.id) * (float) info.stepCount);
        }

        const std::scoped_lock lock (mutex);
        ++counted.programListChanges;
        counted.lastProgram = program;
        counted.programReadBack = readBack;
        return Steinberg::kResultOk;
    }

    /** The host's window takes the size at once, and the view is told so. */
    Steinberg::tresult PLUGIN_API resizeView (Steinberg::IPlugView* resized, Steinberg::ViewRect* newSize) override
    {
        if (resized == nullptr || newSize == nullptr)
            return Steinberg::kInvalidArgument;
        {
            const std::scoped_lock lock (mutex);
            editorArea = { newSize->left, newSize->top, newSize->getWidth(), newSize->getHeight() };
        }
        return resized->onSize (newSize);
    }

    Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID iid, void** obj) override
    {
        const auto is = [&] (const Steinberg::TUID other) { return std::memcmp (iid, other, sizeof (Steinberg::TUID)) == 0; };
        if (is (Steinberg::FUnknown_iid) || is (Steinberg::Vst::IHostApplication_iid))
            *obj = static_cast<Steinberg::Vst::IHostApplication*> (this);
        else if (is (Steinberg::Vst::IComponentHandler_iid))
            *obj = static_cast<Steinberg::Vst::IComponentHandler*> (this);
        else if (is (Steinberg::Vst::IUnitHandler_iid))
            *obj = static_cast<Steinberg::Vst::IUnitHandler*> (this);
        else if (is (Steinberg::IPlugFrame_iid))
            *obj = static_cast<Steinberg::IPlugFrame*> (this);
        else
        {
            *obj = nullptr;
            return Steinberg::kNoInterface;
        }
        return Steinberg::kResultOk;
    }

    // The host outlives everything it hands out.
    Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
    Steinberg::uint32 PLUGIN_API release() override { return 1; }

private:
    Steinberg::FUnknown* hostContext() { return static_cast<Steinberg::Vst::IHostApplication*> (this); }

    /** Marks the thread inside one of the host's own calls to the plug-in. */
    struct HostCall
    {
        explicit HostCall (BareVst3Host& h) : host (h)
        {
            const std::scoped_lock lock (host.mutex);
            host.hostCallThread = std::this_thread::get_id();
        }
        ~HostCall()
        {
            const std::scoped_lock lock (host.mutex);
            host.hostCallThread = {};
        }
        BareVst3Host& host;
    };

    void readValuesFromController()
    {
        for (const auto id : parameterIds())
        {
            const auto value = controller->getParamNormalized (id);
            const std::scoped_lock lock (mutex);
            values[id] = value;
        }
    }

    void* module = nullptr;
    bool entered = false, started = false;
    Steinberg::IPluginFactory* factory = nullptr;
    Steinberg::Vst::IComponent* component = nullptr;
    Steinberg::Vst::IEditController* controller = nullptr;
    Steinberg::Vst::IAudioProcessor* processor = nullptr;
    Steinberg::Vst::IConnectionPoint* componentPoint = nullptr;
    Steinberg::Vst::IConnectionPoint* controllerPoint = nullptr;
    Steinberg::IPlugView* view = nullptr;
    bool editorAttached = false;
    ParameterChanges input, output;

    const Edits edits;

    // performEdit and restartComponent may come from the plug-in's own message thread.
    mutable std::mutex mutex;
    std::map<Steinberg::Vst::ParamID, double> values, forProcessor, editsToPlayBack;
    std::atomic<bool> valuesChanged { false };
    std::thread::id hostCallThread;
    Calls counted;
    juce::Rectangle<int> editorArea;  // resizeView may come from the plug-in's message thread
};
