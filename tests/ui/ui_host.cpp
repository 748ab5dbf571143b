// Compiles the framework's UI entry for a static, in-process host.
#define DISTRHO_PLUGIN_TARGET_STATIC 1
#include "DistrhoUIMain.cpp"
#include "src/DistrhoUIInternal.hpp"

#include "ui_host.hpp"

namespace tandro_test {

using DISTRHO_NAMESPACE::UI;
using DISTRHO_NAMESPACE::UIExporter;

// The exporter keeps its window object private and offers no getter. An explicit instantiation
// may name a private member, so this template hands the member pointer to a friend function.
template <UI* UIExporter::*Member>
struct ExporterWindowAccess {
    // Defined inside the class, so the function comes into being when the template is
    // instantiated, with Member already bound to the private pointer.
    friend UI* exporterWindow(const UIExporter& exporter) { return exporter.*Member; }
};
// Access checks do not apply to the names in an explicit instantiation, which is why
// &UIExporter::ui compiles here. This line also generates the friend's definition.
template struct ExporterWindowAccess<&UIExporter::ui>;
// A friend defined in a class stays hidden from ordinary lookup. This declaration lets window()
// and resize() call it.
UI* exporterWindow(const UIExporter& exporter);

struct UiHost::Impl {
    std::function<void(uint32_t, float)> setParameter;
    std::function<void(uint32_t, bool)> edit;
    std::function<void(const char*, const char*)> state;
    // Declared last and so destroyed first, while the functions that its callbacks use still
    // exist.
    std::unique_ptr<UIExporter> exporter;

    static void editParameter(void* self, uint32_t index, bool started)
    {
        if (static_cast<Impl*>(self)->edit)
            static_cast<Impl*>(self)->edit(index, started);
    }
    static void setParameterValue(void* self, uint32_t index, float value)
    {
        // Called without a test for emptiness, unlike the other two, so the constructor must be
        // given a callable function.
        static_cast<Impl*>(self)->setParameter(index, value);
    }
    static void setState(void* self, const char* key, const char* value)
    {
        if (static_cast<Impl*>(self)->state)
            static_cast<Impl*>(self)->state(key, value);
    }
    static void setSize(void*, uint, uint) {}
    static bool fileRequest(void*, const char*) { return false; }
};

UiHost::UiHost(void* plugin, std::function<void(uint32_t, float)> setParameter, double scaleFactor)
    : impl(new Impl())
{
    // Stored before the exporter is built, so a parameter write during its construction already
    // finds its receiver. Edit and state calls that early are dropped.
    impl->setParameter = std::move(setParameter);
    // The Impl pointer comes back as `self` in each callback. The Impl lives on the heap, so its
    // address holds for the exporter's lifetime.
    impl->exporter.reset(new UIExporter(impl.get(), 0, 48000.0, Impl::editParameter, Impl::setParameterValue,
                                        Impl::setState, nullptr, Impl::setSize, Impl::fileRequest, nullptr, plugin,
                                        scaleFactor));
}

// Defaulted here because deleting Impl needs its complete type, which the header only declares.
UiHost::~UiHost() = default;

void UiHost::onEditParameter(std::function<void(uint32_t, bool)> edit) { impl->edit = std::move(edit); }
void UiHost::onSetState(std::function<void(const char*, const char*)> setState) { impl->state = std::move(setState); }

void UiHost::parameterChanged(uint32_t index, float value) { impl->exporter->parameterChanged(index, value); }
void UiHost::show() { impl->exporter->setWindowVisible(true); }
void UiHost::idle() { impl->exporter->plugin_idle(); }
void* UiHost::window() const { return exporterWindow(*impl->exporter); }
uintptr_t UiHost::nativeWindow() const { return impl->exporter->getNativeWindowHandle(); }
unsigned UiHost::width() const { return impl->exporter->getWidth(); }
unsigned UiHost::height() const { return impl->exporter->getHeight(); }
void UiHost::resize(unsigned width, unsigned height) { exporterWindow(*impl->exporter)->setSize(width, height); }

} // namespace tandro_test
