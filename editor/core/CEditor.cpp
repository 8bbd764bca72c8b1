/*
 * Connects the plug-in's parameters with the views of the XML layout, in both directions. open()
 * loads the document, builds the tree through addView, which files the views in viewsByTag_, and
 * then fetches the values; applyParameter passes later changes to the views under a tag. A
 * control's change comes back through valueChanged, between a begin and an end that the host hears
 * of once something has changed. The views belong to the user-interface thread, so other threads
 * leave marks or queued events for idle(). close() releases the tree and empties the registries,
 * also before a rebuild.
 */
#include "editor/core/CEditor.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <strings.h>

#include "editor/bitmaps/CBitmapManager.h"
#include "editor/browser/CTable.h"
#include "editor/controls/CEdit.h"
#include "editor/controls/CMenu.h"
#include "editor/controls/CMultiParameterControl.h"
#include "editor/controls/CSliderDisplay.h"
#include "editor/core/EditorArt.h"
#include "editor/layout/LayoutReaders.h"
#include "framework/system/TimeUtils.h"
#include "library/FolderScanThread.h"
#include "parameters/ParameterTables.h"
#include "parameters/ParameterTypeSet.h"
#include "platform/vstgui/cdropsource.h"
#include "platform/vstgui/coptionmenu.h"
#include "platform/vstgui/ctextedit.h"
#include "plugin/PlugIn.h"

using namespace VSTGUI;

namespace {

constexpr int32_t kNoControlKey = -99;  // registry key of views that are no controls
// Shared by the multi-parameter views, which have many tags. A plain control with tag -1 lands
// under the same key, so the loops over it test the type of each view.
constexpr int32_t kMultiControlKey = -1;
// Indexes above this one stay inside the plug-in: beginEdit, endEdit and the value entry open no
// host gesture for them.
constexpr int32_t kLastHostIndex = 0x3FFF;

// Multi-parameter views list unbound sub-parameters too; those have no value to show.
bool isBoundTag(int32_t tag) { return tag >= 0 && tag != SubParameterEntry::kUnbound; }

// Process-wide: one bitmap manager for all editors, deleted with the last one. Editors are
// made and deleted on user-interface threads; the guard keeps two hosts' threads apart.
std::mutex gManagerGuard;
CBitmapManager* gBitmapManager = nullptr;
int32_t gLiveEditors = 0;

}  // namespace

// n positions have n - 1 gaps, so 11 steps give 0.1 per notch. At 1 or less there is no gap to
// divide by, and 0.01 is used.
float CEditor::wheelStepFor(float steps) { return steps > 1.0f ? 1.0f / (steps - 1.0f) : 0.01f; }

CEditor::CEditor(AudioEffect* plugin)
    : AEffGUIEditor(plugin), plugIn_(dynamic_cast<PlugIn*>(plugin)), controlModeIndex_(kIndexNotFound) {
    registerEditorArt();
    {
        std::lock_guard<std::mutex> guard(gManagerGuard);
        if (!gBitmapManager) gBitmapManager = new CBitmapManager;
        ++gLiveEditors;
        bitmapManager_ = gBitmapManager;
    }
    setKnobMode(kLinearMode);
    layoutPending_ = getPlugIn() != nullptr;
}

void CEditor::readLayoutSettings() {
    if (!layoutPending_) return;
    // Cleared before the load, so a missing document is not looked for again by the next getRect
    // or open.
    layoutPending_ = false;
    PlugIn* plugIn = getPlugIn();
    XMLRoot* document = plugIn ? plugIn->loadDataFile(kLayoutName) : nullptr;
    if (!document) return;
    readFrameSize(document);
    readDefaults(document);
    // The images are decoded when the editor first opens: a host may never open it.
    bitmapsPending_ = true;
    fontsPending_ = true;
    xmlFreeDocument(document);
}

bool CEditor::getRect(ERect** out) {
    // Hosts commonly ask for the size before they open the window, so the layout's frame size has
    // to be read by now.
    readLayoutSettings();
    return AEffGUIEditor::getRect(out);
}

CEditor::~CEditor() {
    // The host closes the editor first; should it not, the views go now.
    if (frame || !detachedViews_.empty() || valueEntry_) close();
    if (defaultFont_) defaultFont_->forget();
    // Taken after the views are gone: the bitmaps they were given come from the shared manager,
    // which the last editor deletes here.
    std::lock_guard<std::mutex> guard(gManagerGuard);
    if (--gLiveEditors == 0) {
        delete gBitmapManager;
        gBitmapManager = nullptr;
    }
}

CBitmapManager* CEditor::getBitmapManager() {
    std::lock_guard<std::mutex> guard(gManagerGuard);
    return gBitmapManager;
}

int32_t CEditor::getLiveEditorCount() {
    std::lock_guard<std::mutex> guard(gManagerGuard);
    return gLiveEditors;
}

PlugIn* CEditor::getPlugIn() const { return plugIn_; }

bool CEditor::isUserInterfaceThread() const {
    // The id is stored by open() and refreshed by idle(), so a host that moves its interface to
    // another thread is followed at the next idle.
    return userInterfaceThread_.load(std::memory_order_acquire) == std::this_thread::get_id();
}

// --- open, close, idle ------------------------------------------------------------------------

bool CEditor::open(void* systemWindow) {
    AEffGUIEditor::open(systemWindow);
    userInterfaceThread_.store(std::this_thread::get_id(), std::memory_order_release);
    readLayoutSettings();
    if (XMLRoot* document = loadLayoutDocument()) {
        // The bitmaps come before the views because bitmapForName can find just what the manager
        // has loaded.
        if (bitmapsPending_) loadBitmaps(document);
        bitmapsPending_ = false;
        buildViews(document);
        xmlFreeDocument(document);
    }
    // fontsPending_ stays set here, unlike bitmapsPending_: a reopened editor has a new frame, and
    // the fonts are attached to that one too.
    if (fontsPending_ && frame) bitmapManager_->attachFonts(frame);
    if (PlugIn* plugIn = getPlugIn()) controlModeIndex_ = plugIn->findIndexByName(0, "Control Mode");
    if (frame) {
        // Above the pages, below a pop-up panel; shown only while a control is being changed.
        readout_ = new CLabel(CRect(0, 0, 64, 16), nullptr, -1);
        readout_->setFont(kNormalFontSmall);
        readout_->setHoriAlign(kCenterText);
        readout_->setFontColor(CColor{236, 240, 246, 255});
        readout_->setBackColor(CColor{12, 15, 19, 255});
        readout_->setFrameColor(CColor{64, 200, 214, 255});
        readout_->setTransparency(false);
        readout_->setVisible(false);
        CView* popUp = nullptr;
        // Finds the first pop-up container among the frame's children; the readout is inserted
        // before it and so is drawn beneath it.
        for (CView* child : frame->getChildren())
            if (!popUp && child->isTypeOf("CSplashContainer")) popUp = child;
        if (popUp)
            frame->addView(readout_, popUp);
        else
            frame->addView(readout_);
    }
    // The flag goes up before the refresh. Changes dropped while it was down are fetched by the
    // refresh, and one that another thread makes meanwhile is marked for idle instead of being
    // lost.
    isOpen_.store(true, std::memory_order_release);
    refreshAllViews();
    return true;
}

void CEditor::close() {
    // Lowered first, so that setParameter stops touching or marking views while they are being
    // released.
    isOpen_.store(false, std::memory_order_release);
    // A field committed earlier is out of the tree and would not go with the frame.
    if (valueEntry_ && !valueEntry_->isAttached()) valueEntry_->forget();
    valueEntry_ = nullptr;
    // Ends the entry's own gesture by the normal path, before the loop below closes what is left.
    endValueEntryGesture();
    // A gesture the closing window interrupted (a drag, a held spin button) ends for the host.
    while (!openGestures_.empty()) {
        const auto [index, gesture] = *openGestures_.begin();
        // Erased before the host is told, and the loop starts again from the first entry, so a
        // call that comes back into the editor does not upset an iterator. A gesture the host was
        // not told about is dropped silently.
        openGestures_.erase(openGestures_.begin());
        if (gesture.announced) AEffGUIEditor::endEdit(index);
    }
    unannounced_.clear();
    for (CView* view : detachedViews_) view->forget();
    detachedViews_.clear();
    if (frame) {
        frame->forget();
        frame = nullptr;
    }
    // Both registries hold bare pointers into the tree just released, and the pointers below do
    // too; one left behind would be used by the next parameter change.
    midiViews_.clear();
    viewsByTag_.clear();
    touchedControl_ = nullptr;
    editedControl_ = nullptr;
    editDepth_ = 0;
    readout_ = nullptr;  // went with the frame
    readoutControl_ = nullptr;
    redrawPending_ = false;
    AEffGUIEditor::close();
}

void CEditor::idle() {
    // The host idles its editors on its user-interface thread.
    userInterfaceThread_.store(std::this_thread::get_id(), std::memory_order_release);
    if (PlugIn* plugIn = getPlugIn()) {
        // However busy the audio thread is, one idle takes a bounded number of events.
        constexpr int32_t kMaxEventsPerIdle = 4096;
        VstMidiEvent event;
        // The limit is tested before the pop, so at 4096 the next event stays in the ring for the
        // following idle instead of being taken out and dropped.
        for (int32_t n = 0; n < kMaxEventsPerIdle && plugIn->popMidiEvent(event); ++n) routeToViews(event);
        // Changes that other threads made since the last idle (the plug-in keeps the marks).
        plugIn->deliverEditorUpdates();
        // The library scanner's news from its worker reaches the browser here.
        if (FolderScanThread* scanner = plugIn->getFolderScanThread()) scanner->drainNotifications();
    }
    // A countdown of 2 redraws the whole frame on the second idle from now. A further menu choice
    // sets it back to 2, so quick choices end in one redraw.
    if (redrawPending_ && redrawCountdown_ != 0 && --redrawCountdown_ == 0) {
        if (frame) frame->invalid();
        redrawPending_ = false;
    }
    AEffGUIEditor::idle();
}

int32_t CEditor::getKnobMode() const {
    PlugIn* plugIn = getPlugIn();
    if (!plugIn || controlModeIndex_ == kIndexNotFound) return AEffGUIEditor::getKnobMode();
    const float value = plugIn->getParameterPlain(0, controlModeIndex_);
    // Only 0, 1 and 2 mean something; anything that is not a number counts as 0.
    const double rounded = std::isfinite(value) ? std::floor(std::clamp(double(value), -1e6, 1e6) + 0.5) : 0.0;
    // 0.4 rounds to 0 and leaves the mode to the base class, 1.4 rounds to 1 for circular, and
    // other results give linear.
    if (rounded == 0.0) return AEffGUIEditor::getKnobMode();
    return rounded == 1.0 ? kCircularMode : kLinearMode;
}

// --- layout ---------------------------------------------------------------------------------------

XMLRoot* CEditor::loadLayoutDocument() {
    // The caller owns the returned document and frees it with xmlFreeDocument.
    PlugIn* plugIn = getPlugIn();
    return plugIn ? plugIn->loadDataFile(kLayoutName) : nullptr;
}

void CEditor::readFrameSize(XMLNode* document) {
    XMLNode* frameElement = xmlFindChild(document, "CFrame");
    CRect size;
    if (!frameElement || !xmlReadRect(frameElement, "Size", size)) return;
    // The host's rectangle has 16-bit sides: 812.7 becomes 812, 40000 becomes 32767 and a negative
    // size 0. Clamping has to precede the cast, which is undefined for values that do not fit.
    auto side = [](CCoord value) { return static_cast<int16_t>(std::clamp(std::trunc(value), 0.0, 32767.0)); };
    rect.top = 0;
    rect.left = 0;
    rect.bottom = side(size.getHeight());
    rect.right = side(size.getWidth());
}

// The layout's Defaults may set the font; its colour is read and dropped, as it always was.
void CEditor::readDefaults(XMLNode* document) {
    // defaultFont_ holds one reference at a time: the old one is given back, the kit's font is
    // remembered, and a font read from the layout takes its place without another remember(). The
    // destructor gives back the last one.
    if (defaultFont_) defaultFont_->forget();
    defaultFont_ = kNormalFont;
    defaultFont_->remember();
    defaultColour_ = kWhiteCColor;
    XMLNode* defaults = xmlFindChild(document, "Defaults");
    if (!defaults) return;
    CFontRef font = nullptr;
    CColor scratch = defaultColour_;
    if (xmlReadFont(defaults, font, scratch)) {
        defaultFont_->forget();
        defaultFont_ = font;
    }
}

void CEditor::loadBitmaps(XMLNode* document) {
    if (bitmapManager_) bitmapManager_->load(document);
}

uint32_t CEditor::buildViews(XMLNode* document) {
    if (!document) return 0;
    const uint32_t start = getTickCount();
    // close() goes through the base class, which clears systemWindow, so the handle is kept here
    // and put back for the new frame.
    void* window = systemWindow;
    // Read before close() lowers the flag. Without this, rebuilding the tree of an open editor
    // would leave it ignoring parameter changes.
    const bool wasOpen = isEditorOpen();
    close();
    systemWindow = window;
    buildChildren(document, nullptr, 0);
    // A new tree for an open editor keeps it open.
    if (wasOpen && frame) isOpen_.store(true, std::memory_order_release);
    // The build time in ticks; 0 can mean that no frame was made or that no tick passed.
    return frame ? elapsedTicks(getTickCount(), start) : 0;
}

void CEditor::buildChildren(XMLNode* element, CViewContainer* container, int32_t depth) {
    // The recursion follows the nesting of the document, so this limit bounds the stack: elements
    // nested deeper are left out.
    if (depth >= kMaxLayoutDepth) return;
    for (XMLNode* child = xmlFirstChild(element); child; child = xmlNextSibling(child)) {
        CView* view = createView(child, this, 0);
        // An element that makes no view is skipped together with its children. The others are
        // added before their children are built, so a child finds its parent in place.
        if (!view) continue;
        addView(view, container);
        if (view->isTypeOf("CViewContainer")) buildChildren(child, static_cast<CViewContainer*>(view), depth + 1);
        // The kit's option menu is a CParamDisplay, so this catches menus as well as text
        // displays. The call fills by tag, so it also refills menus and tables built earlier with
        // the same tag.
        if (view->isTypeOf("CParamDisplay") || view->isTypeOf("CTable")) {
            if (auto* control = dynamic_cast<CControl*>(view)) fillValueMenus(control->getTag());
        }
    }
}

CBitmap* CEditor::bitmapForName(const std::string& name) {
    return bitmapManager_ ? bitmapManager_->find(name) : nullptr;
}

CBitmap* CEditor::bitmapForAttribute(XMLNode* element, const char* attribute) {
    std::string name;
    return xmlReadString(element, attribute, name) ? bitmapForName(name) : nullptr;
}

int32_t CEditor::parameterIndexForAttribute(XMLNode* element, int32_t part, const char* attribute) {
    std::string name;
    PlugIn* plugIn = getPlugIn();
    if (!plugIn || !xmlReadString(element, attribute, name)) return kIndexNotFound;
    return plugIn->findIndexByName(part, name);
}

// --- the registry and the binding -------------------------------------------------------------------

int32_t CEditor::getPartOfView(CView* view) const {
    if (!view) return -1;
    int32_t part = -1;
    uint32_t size = 0;
    // A part stored on the view wins. Without one, or with -1, the view follows the selected part,
    // so what it shows changes with the selection.
    if (view->getAttribute(kPartAttribute, sizeof part, &part, size) && size == sizeof part && part != -1) return part;
    PlugIn* plugIn = getPlugIn();
    return plugIn ? plugIn->getSelectedPart() : -1;
}

// Plain values for each control here. An answer of false would send refreshAllViews and
// valueChanged to the plug-in's normalised calls.
bool CEditor::usesPlainValues(CControl*, int32_t) { return true; }

void CEditor::addView(CView* view, CViewContainer* container) {
    if (!view) return;
    int32_t key = kNoControlKey;
    auto* control = dynamic_cast<CControl*>(view);
    // Tested before the plain control case, because a multi-parameter view is a CControl too and
    // would otherwise be filed under its current tag, which changes as it is used.
    if (view->isTypeOf("CMultiControl"))
        key = kMultiControlKey;
    else if (control)
        key = control->getTag();
    viewsByTag_.emplace(key, view);  // after the views already registered under the key
    // The first CFrame that comes without a container becomes the editor's frame. The next
    // condition does the adding itself: container->addView runs when there is a container and the
    // view is no frame, and a refusal sends the view to detachedViews_.
    auto* root = dynamic_cast<CFrame*>(view);
    if (!container && root && !frame) {
        frame = root;
    } else if (!container || root || !container->addView(view)) {
        // Nothing holds it (a view outside the frame, a second frame): it is shown nowhere
        // and released at close.
        detachedViews_.push_back(view);
    }
    if (auto* midi = dynamic_cast<IMIDIControl*>(view)) {
        midi->setMidiListener(this);
        midiViews_.push_back(midi);
    }
    // Needs the registration above, since the ranges are set by looking the tag up in viewsByTag_.
    if (control) updateViewsOfControl(control);
}

void CEditor::setParameter(int32_t index, float value) {
    if (!isEditorOpen()) return;
    // From another thread the value is not passed on, just the index: several changes before one
    // idle need no more than the latest value.
    if (isUserInterfaceThread())
        applyParameter(index, value);
    else if (PlugIn* plugIn = getPlugIn())
        plugIn->markEditorParameter(index);  // the views are the user-interface thread's; idle shows it
}

void CEditor::applyParameter(int32_t index, float value) {
    PlugIn* plugIn = getPlugIn();
    if (!plugIn || !isEditorOpen()) return;
    int32_t part = 0, local = index;
    plugIn->resolveParameter(part, local);
    // Host parameters are filed under their number within the part, so a view can serve whichever
    // part is selected; indexes from numParams upwards are used as they are.
    const int32_t key = index < plugIn->getAeffect()->numParams ? local : index;
    if (index == partSelectorTag_) {
        VstMidiEvent allSoundOff{};
        // Controller 120 is MIDI's All Sound Off; with part 2 selected the status byte is 0xB2.
        // The refresh that follows sets the views anew, because those without a part of their own
        // now show another part, so the passes below are not needed.
        allSoundOff.midiData[0] = static_cast<char>(0xB0 | (plugIn->getSelectedPart() & 0x0F));
        allSoundOff.midiData[1] = 120;
        routeMidiToViews(&allSoundOff);
        refreshAllViews();
        return;
    }
    const bool display = index >= InternalId::DisplayParameter && index <= InternalId::DisplayController;
    // Part-level and internal parameters belong to no part: their views follow them whichever
    // part is selected.
    const bool partless = index >= kPartLevelIndexBase;
    // Views may be filed under the number within the part or under the global index, hence two
    // passes.
    for (const int32_t pass : {key, index}) {
        auto range = viewsByTag_.equal_range(pass);
        for (auto it = range.first; it != range.second; ++it) {
            auto* control = dynamic_cast<CControl*>(it->second);
            if (!control || (!partless && getPartOfView(control) != part)) continue;
            // The display fields carry what controlTouched sent them, a tag or a control's value,
            // so the argument is used as it is. Other views take the plug-in's current plain
            // value.
            showValue(control, display ? value : plugIn->getParameterPlain(part, key));
        }
        if (key == index) break;  // internal parameters: one pass visits them all
    }
    auto multi = viewsByTag_.equal_range(kMultiControlKey);
    for (auto it = multi.first; it != multi.second; ++it) {
        auto* control = dynamic_cast<CMultiControl*>(it->second);
        if (!control || !control->hasTag(key) || (!partless && getPartOfView(control) != part)) continue;
        control->setValueForTag(key, usesPlainValues(control, key) ? plugIn->getParameterPlain(part, key) : value);
    }
}

void CEditor::showValue(CControl* control, float plain) {
    if (auto* indexed = dynamic_cast<CIndexedMenu*>(control)) {
        // The comparison uses the entry's value, not the row number the menu itself holds. A dirty
        // menu is set again even at the same value, since its entries may just have been rebuilt.
        if (indexed->getIndexedValue() != plain || indexed->isDirty()) {
            indexed->setIndexedValue(plain);
            indexed->invalid();
        }
        return;
    }
    if (control->getValue() != plain) {
        control->setValue(plain);
        control->invalid();
    }
    // Redrawn even at an unchanged value, because the field may still show the text as it was
    // typed.
    if (control->isTypeOf("CEdit")) {
        control->setDirty(true);
        control->invalid();
    }
}

void CEditor::updateControlRange(CControl* control, int32_t part, int32_t tag, bool byGlobalIndex) {
    PlugIn* plugIn = getPlugIn();
    // A CVisibler's maximum is the value at which it shows its container, for instance a page
    // number, so the parameter's range must not overwrite it. Radio buttons keep their range too.
    if (!plugIn || control->isTypeOf("CRadioButton") || control->isTypeOf("CVisibler")) return;
    const int32_t global = plugIn->getGlobalIndex(part, tag);
    const float min = byGlobalIndex ? plugIn->getParameterMinAt(global) : plugIn->getParameterMin(part, tag);
    const float max = byGlobalIndex ? plugIn->getParameterMaxAt(global) : plugIn->getParameterMax(part, tag);
    const float wheel = wheelStepFor(plugIn->getParameterStep(global));
    // An unbounded parameter leaves the control with the maximum it had.
    if (max < kUnboundedMax) control->setMax(max);
    control->setMin(min);
    control->setDefaultValue(plugIn->getParameterDefaultAt(global));
    // A knob takes the step as a fraction, other controls in value units: 128 steps over 0 to 127
    // give 1/127 for a knob and 1 for a slider.
    control->setWheelInc(control->isTypeOf("CKnob") ? wheel : (max - min) * wheel);
    if (auto* display = dynamic_cast<CSliderDisplay*>(control)) {
        float zoom = 1, fine = 10;
        const double range = double(max) - min;
        if (max < 256 && range > 0) {
            // Pixels per unit, growing as the range shrinks. For 0 to 127 in 128 steps, wheel is
            // 1/127 and the zoom 80 / (0.0887 * 127), about 7.1 pixels per unit, or 71 with Shift.
            // Maxima from 256 up keep 1 and 10.
            zoom = static_cast<float>(80.0 / (std::sqrt(double(wheel)) * range));
            fine = zoom * 10;
        }
        display->setZoomFactors(zoom, fine);
    }
}

void CEditor::refreshAllViews() {
    PlugIn* plugIn = getPlugIn();
    if (!plugIn) return;
    std::vector<int32_t> tags;
    for (auto& [key, view] : viewsByTag_) {
        if (auto* multi = dynamic_cast<CMultiControl*>(view)) {
            const int32_t part = getPartOfView(multi);
            // getTags appends, so the shared vector has to be emptied for each view.
            tags.clear();
            multi->getTags(tags);
            for (const int32_t tag : tags) {
                if (!isBoundTag(tag)) continue;
                multi->setValueForTag(tag, usesPlainValues(multi, tag) ? plugIn->getParameterPlain(part, tag)
                                                                       : plugIn->getParameterNormalised(part, tag));
            }
            continue;
        }
        auto* control = dynamic_cast<CControl*>(view);
        // A plain control under the multi-parameter key has tag -1 and stands for no parameter.
        if (!control || key == kMultiControlKey) continue;
        const int32_t part = getPartOfView(control);
        const int32_t tag = control->getTag();
        // The range comes before the value, so that the value is set against the limits of the
        // part shown now.
        updateControlRange(control, part, tag, false);
        const float plain = plugIn->getParameterPlain(part, tag);
        if (auto* indexed = dynamic_cast<CIndexedMenu*>(control))
            indexed->setIndexedValue(plain);
        else
            control->setValue(plain);
        // Their text can differ while the number stays the same, as when another part is selected,
        // so they are marked for drawing regardless of the value.
        if (control->isTypeOf("CNameEdit") || control->isTypeOf("CLabel")) control->setDirty(true);
    }
    if (frame) frame->invalid();
}

void CEditor::updateViewsForParameter(int32_t part, int32_t tag) {
    PlugIn* plugIn = getPlugIn();
    if (!plugIn) return;
    auto range = viewsByTag_.equal_range(tag);
    for (auto it = range.first; it != range.second; ++it) {
        auto* control = dynamic_cast<CControl*>(it->second);
        if (control && getPartOfView(control) == part) updateControlRange(control, part, tag, true);
    }
    // hasTag would find kUnbound in a view with unused entries, and the plug-in has no parameter
    // for it.
    if (!isBoundTag(tag)) return;
    const int32_t global = plugIn->getGlobalIndex(part, tag);
    auto multi = viewsByTag_.equal_range(kMultiControlKey);
    for (auto it = multi.first; it != multi.second; ++it) {
        auto* control = dynamic_cast<CMultiControl*>(it->second);
        if (!control || !control->hasTag(tag) || getPartOfView(control) != part) continue;
        control->setDefaultForTag(tag, plugIn->getParameterDefaultAt(global));
        control->setMinForTag(tag, plugIn->getParameterMinAt(global));
        control->setMaxForTag(tag, plugIn->getParameterMaxAt(global));
    }
}

void CEditor::updateViewsOfControl(CControl* control) {
    if (!control) return;
    const int32_t part = getPartOfView(control);
    if (auto* multi = dynamic_cast<CMultiControl*>(control)) {
        std::vector<int32_t> tags;
        multi->getTags(tags);
        // Works by tag, so other views of the same part that share a tag get their ranges set
        // again as well.
        for (const int32_t tag : tags) updateViewsForParameter(part, tag);
        return;
    }
    updateViewsForParameter(part, control->getTag());
}

void CEditor::fillValueMenus(int32_t tag) {
    PlugIn* plugIn = getPlugIn();
    if (!plugIn) return;
    // The half makes the later cast round: limits of 0 and 3 become 0.5 and 3.5, which truncate to
    // 0 and 3.
    const double firstValue = double(plugIn->getParameterMinAt(tag)) + 0.5;
    const double lastValue = double(plugIn->getParameterMaxAt(tag)) + 0.5;
    // Unbounded parameters (1e10) would make billions of items: a menu shows a bounded range.
    constexpr double kMaxMenuItems = 4096;
    const bool bounded = std::isfinite(firstValue) && std::isfinite(lastValue) && lastValue - firstValue <= kMaxMenuItems;
    const auto first = bounded ? static_cast<int32_t>(firstValue) : 0;
    // first 0 with last -1 is the empty range: the loops below and in fillTables then run zero
    // times, and a menu without indexed entries stays empty.
    const auto last = bounded ? static_cast<int32_t>(lastValue) : -1;
    auto addItem = [](COptionMenu* menu, const char* text) {
        if (!text[0]) return;
        if (std::strcmp(text, "----") == 0)
            menu->addSeparator();
        else
            menu->addEntry(new CMenuItem(text));
    };
    auto range = viewsByTag_.equal_range(tag);
    for (auto it = range.first; it != range.second; ++it) {
        auto* menu = dynamic_cast<COptionMenu*>(it->second);
        // The search menu is left out so that its entries are not replaced by parameter values.
        if (!menu || menu->isTypeOf("CSearchRecentMenu")) continue;
        // The same menu is filled again whenever another view with its tag is built; without this
        // its entries would double.
        menu->removeAllEntry();
        char text[256];
        if (auto* indexed = dynamic_cast<CIndexedMenu*>(menu)) {
            for (int32_t i = 0; i < indexed->getEntryCount(); ++i) {
                std::string name = indexed->getNameAt(i);
                // An entry without a name of its own shows the plug-in's text for its value.
                if (name.empty()) {
                    text[0] = 0;
                    plugIn->getParameterDisplayText(tag, indexed->getValueAt(i), text);
                    name = text;
                }
                addItem(menu, name.c_str());
            }
        } else {
            for (int32_t v = first; v <= last; ++v) {
                text[0] = 0;
                plugIn->getParameterDisplayText(tag, float(v), text);
                text[sizeof text - 1] = 0;
                addItem(menu, text);
            }
        }
        menu->setDirty(true);
    }
    fillTables(tag, first, last);
}

void CEditor::fillTables(int32_t tag, int32_t first, int32_t last) {
    PlugIn* plugIn = getPlugIn();
    auto multi = viewsByTag_.equal_range(kMultiControlKey);
    for (auto it = multi.first; it != multi.second; ++it) {
        auto* table = dynamic_cast<CTable*>(it->second);
        if (!table || !table->hasTag(tag)) continue;
        // Only the values the table has cells for.
        const int64_t from = std::max<int64_t>(first, table->getFirstIndex());
        // With values 0 to 127 and a table of 8 cells starting at 10, values 10 to 17 are filled.
        // A table wholly outside the range gives from > to and no texts.
        const int64_t to = std::min<int64_t>(last, table->getFirstIndex() + table->getCellCount() - 1);
        char text[256];
        for (int64_t v = from; v <= to; ++v) {
            text[0] = 0;
            plugIn->getParameterDisplayText(tag, float(v), text);
            text[sizeof text - 1] = 0;
            table->setEntryText(v, text);
            // A postfix parameter the layout named but the plug-in lacks shows nothing.
            text[0] = 0;
            if (table->getPostfixTag() != SubParameterEntry::kUnbound)
                plugIn->getParameterDisplayText(table->getPostfixTag(), float(v), text);
            text[sizeof text - 1] = 0;
            table->setPostfixText(v, text);
        }
        table->setDirty(true);
    }
}

// --- views to plug-in -----------------------------------------------------------------------------------

void CEditor::valueChanged(CControl* control) {
    PlugIn* plugIn = getPlugIn();
    if (!plugIn || !control) return;
    // Has to come before any value is set: the host must hear the begin of a gesture ahead of the
    // first change in it.
    announceGestures();
    if (control == readoutControl_) updateReadout();
    const int32_t tag = control->getTag();
    float value = control->getValue();
    const int32_t part = getPartOfView(control);
    if (auto* multi = dynamic_cast<CMultiControl*>(control)) value = multi->getValueForTag(tag);
    // Tag, value and part were read above while the entry was still in its container. It leaves
    // the tree before the plug-in hears the text, but its extra reference keeps the text readable
    // below.
    if (control == valueEntry_) takeOutValueEntry();
    if (auto* text = dynamic_cast<CTextEdit*>(control)) {
        auto* slider = dynamic_cast<CSliderDisplay*>(control);
        // A CSliderDisplay is a text field as well. Its drags, wheel and keys fall through to the
        // numeric path at the end, and just a typed text is handled here.
        if (!slider || slider->isTextEditing()) {
            // A name is stored as it is (one action); any other text is read as a value.
            if (control->isTypeOf("CNameEdit"))
                plugIn->setParameterText(part, tag, 0, text->getText());
            else
                plugIn->setParameterFromText(part, tag, text->getText());
            // Follows the store, so the typed value lies inside the gesture.
            if (control == valueEntry_) endValueEntryGesture();
            return;
        }
    }
    if (auto* table = dynamic_cast<CTable*>(control)) {
        // A rename names the list value of the renamed cell; any other report selects a value.
        const int32_t listTag = table->getListTag();
        const auto row = static_cast<int64_t>(table->getValueForTag(listTag));
        // While renaming, the value names the row whose text changed, and the text is stored for
        // that list value without selecting it.
        if (table->isRenaming())
            plugIn->setParameterText(part, listTag, float(row), table->getEntryText(row).c_str());
        else
            plugIn->setParameterPlain(part, tag, value);
        return;
    }
    if (dynamic_cast<COptionMenu*>(control)) {
        // A CIndexedMenu holds a row number, but the parameter gets the value of the entry: with
        // values 0, 12 and 24, the third row sends 24.
        if (auto* indexed = dynamic_cast<CIndexedMenu*>(control)) value = indexed->getIndexedValue();
        redrawPending_ = true;
        redrawCountdown_ = 2;
        plugIn->setParameterPlain(part, tag, value);
        return;
    }
    if (usesPlainValues(control, tag))
        plugIn->setParameterPlain(part, tag, value);
    else
        plugIn->setParameterNormalised(part, tag, value);
}

// A double click (left button, no modifier) on a knob, slider or other value control opens
// the value entry; menus, buttons, text fields and tables keep their own double click.
int32_t CEditor::controlModifierClicked(CControl* control, CButtonState buttons) {
    // An exact match, so Shift or any other modifier held during the double click leaves it to the
    // control. The result is 1 when an entry was opened.
    if (!control || buttons != (kLButton | kDoubleClick)) return 0;
    static const char* const kOwnDoubleClick[] = {
        "COptionMenu", "CMovieButton", "CParamDisplay", "COnOffButton",  "CKickButton",    "CSplashScreen", "CVuMeter",
        "CVerticalSwitch", "CHorizontalSwitch", "CRockerSwitch", "CMovieBitmap", "CAutoAnimation", "CTable",
        "CDataBrowser", "CKeyboard"};
    for (const char* name : kOwnDoubleClick)
        if (control->isTypeOf(name)) return 0;
    float shown = control->getValue();
    if (auto* multi = dynamic_cast<CMultiControl*>(control)) {
        // A multi-parameter view types the value of the sub-parameter it edits now, if any.
        if (!isBoundTag(multi->getTag())) return 0;
        shown = multi->getValueForTag(multi->getTag());
    }
    char text[256] = {};
    // The entry starts with the same text the readout shows, label included.
    valueToText(shown, text, control);
    return openValueEntry(control, buttons, text) ? 1 : 0;
}

void CEditor::valueToText(float value, char* text, CView* view) {
    PlugIn* plugIn = getPlugIn();
    auto* control = dynamic_cast<CControl*>(view);
    // text must have room for 256 bytes, the size that the copies and terminators below count on.
    if (!text || !plugIn || !control) return;
    int32_t index = plugIn->getGlobalIndex(getPartOfView(view), control->getTag());
    constexpr std::size_t kText = 256;
    if (index >= InternalId::DisplayParameter && index <= InternalId::DisplayController) {
        // Before any control has been touched there is nothing to describe, and the caller's text
        // is left as it was.
        if (!touchedControl_) return;
        const int32_t touched = plugIn->getGlobalIndex(getPartOfView(touchedControl_), touchedControl_->getTag());
        char name[kText] = {};
        plugIn->getParameterName(touched, name);
        // The internal fields of the panel are never named or shown.
        const bool internal = strncasecmp(name, "internal/", 9) == 0;
        text[0] = 0;
        if (internal) return;
        if (index == InternalId::DisplayParameter) {
            std::snprintf(text, kText, "%s", name);
            return;
        }
        if (index == InternalId::DisplayController) {
            plugIn->getParameterControllerText(touched, text);
            text[kText - 1] = 0;
            return;
        }
        index = touched;  // the value of the touched control, as this view holds it
    }
    text[0] = 0;
    plugIn->getParameterDisplayText(index, value, text);
    text[kText - 1] = 0;
    char label[16] = {};
    plugIn->getParameterLabel(index, label);
    label[sizeof label - 1] = 0;
    // The third argument is the room left before the final zero: after 250 characters, at most 5
    // of the label are added.
    if (label[0]) std::strncat(text, label, kText - 1 - std::strlen(text));
}

bool CEditor::openValueEntry(CControl* control, CButtonState buttons, const char* text) {
    PlugIn* plugIn = getPlugIn();
    if (!control || !frame || !plugIn) return false;
    // An earlier entry commits first, so there is one value entry at a time and its gesture is
    // finished before the new one begins.
    closeValueEntry();
    // 36 to 72 pixels wide and 16 high, about the control's centre.
    CRect r(control->getViewSize());
    // A control of 100, 50, 140, 90 has its centre at 120, 70 and gets a field of 100, 62, 140,
    // 78; one 20 wide gets a field of 36.
    const CCoord width = std::clamp(r.getWidth(), 36.0, 72.0);
    const CCoord centreX = r.left + r.getWidth() / 2, centreY = r.top + r.getHeight() / 2;
    r = CRect(centreX - width / 2, centreY - 8, centreX + width / 2, centreY + 8);
    auto* field = new CEdit(r, this, control->getTag(), "", nullptr, kNoDrawStyle);
    const int32_t part = getPartOfView(control);
    // Fixes the part the control shows now, so the text still goes to that part if another one is
    // selected while typing.
    field->setAttribute(kPartAttribute, sizeof part, &part);
    field->setMouseableArea(r);
    field->setFont(kNormalFontSmall);
    field->setText(text);
    field->setHoriAlign(kLeftText);
    field->setFontColor(kBlackCColor);
    field->setBackColor(kWhiteCColor);
    field->setFrameColor(kBlackCColor);
    field->setTransparency(false);
    // The rectangle is in the coordinates of the control's parent, so the field has to be added to
    // that same container.
    auto* parent = dynamic_cast<CViewContainer*>(control->getParentView());
    if (!parent) parent = frame;
    parent->addView(field);
    valueEntry_ = field;
    // The typed value is one edit for the host, closed when the entry commits or goes.
    const int32_t index = plugIn->getGlobalIndex(part, control->getTag());
    // The begin is held back like any other: the host hears it when valueChanged brings the typed
    // text, and a cancelled entry passes unheard.
    if (index >= 0 && index <= kLastHostIndex) {
        valueEntryIndex_ = index;
        hostBeginEdit(index);
    }
    CPoint where = r.getTopLeft();
    // The field gets the press that opened it, once it is in the tree; afterwards it takes no more
    // mouse input.
    field->onMouseDown(where, buttons);
    field->setMouseEnabled(false);
    frame->setFocusView(field);
    return true;
}

// The committed or cancelled field leaves the tree now and is deleted at the next press or close.
void CEditor::takeOutValueEntry() {
    if (!valueEntry_ || !valueEntry_->isAttached()) return;
    // Removing the field releases the container's reference while the field's own code may still
    // be running. This extra one keeps it alive until closeValueEntry or close() gives it back.
    // The test above makes a second call harmless, so the reference is taken once.
    valueEntry_->remember();
    if (auto* parent = dynamic_cast<CViewContainer*>(valueEntry_->getParentView())) parent->removeView(valueEntry_, true);
    redrawPending_ = true;
    redrawCountdown_ = 2;
}

void CEditor::endValueEntryGesture() {
    if (valueEntryIndex_ < 0) return;
    const int32_t index = valueEntryIndex_;
    // Cleared before the call, so the commit, the cancel and closeValueEntry may each end the
    // gesture, and the first one counts.
    valueEntryIndex_ = -1;
    hostEndEdit(index);
}

// Nested gestures of one control (a default-value click inside a press) keep it the edited one
// until the outermost ends.
void CEditor::controlBeginEdit(CControl* control) {
    if (control && control == editedControl_) {
        ++editDepth_;
        return;
    }
    // Another control simply takes over. The end that the earlier one still sends fails the
    // comparison in controlEndEdit and does not disturb the new gesture.
    editedControl_ = control;
    editDepth_ = 1;
    showReadout(control);
}

void CEditor::controlEndEdit(CControl* control) {
    if (control && control == valueEntry_) {
        // Escape in the value entry: nothing is set, and the entry's gesture ends now rather
        // than at the next press.
        takeOutValueEntry();
        endValueEntryGesture();
        return;
    }
    if (control != editedControl_) return;
    // A press with a nested default-value click counts 1, 2, 1, 0, and the readout goes at the
    // last step.
    if (--editDepth_ <= 0) {
        editedControl_ = nullptr;
        editDepth_ = 0;
        hideReadout();
    }
}

// Controls that do not show their value themselves: knobs, sliders, the curve views. Menus,
// buttons, fields and tables do.
void CEditor::showReadout(CControl* control) {
    hideReadout();
    if (!readout_ || !control || !frame || control->getTag() < 0) return;
    static const char* const kShowsItsValue[] = {"COptionMenu", "CTextEdit", "CParamDisplay", "CMovieButton",
                                                 "CTable",      "CKeyboard", "CVisibler"};
    for (const char* name : kShowsItsValue)
        if (control->isTypeOf(name)) return;
    readoutControl_ = control;
    // Across the control's bottom edge, over its label, inside the window.
    CRect r(control->getViewSize());
    // The readout is a child of the frame, while the control may lie several containers deep, so
    // the rectangle is moved to frame coordinates.
    control->localToFrame(r);
    const CRect window = frame->getViewSize();
    // In a window 800 by 600, a knob spanning 100 to 140 with its bottom at 90 gets a width of 64,
    // left 100 + (40 - 64) / 2 = 88 and top 86. Near an edge the box is pushed back inside.
    const CCoord width = std::max<CCoord>(r.getWidth() + 16, 64), height = 16;
    CCoord left = std::clamp(r.left + (r.getWidth() - width) / 2, window.left, window.right - width);
    CCoord top = std::min(r.bottom - 4, window.bottom - height);
    readout_->setViewSize(CRect(left, top, left + width, top + height));
    // An empty mouse area, so the readout does not take presses meant for the control it overlaps.
    readout_->setMouseableArea(CRect(left, top, left, top));
    updateReadout();
    readout_->setVisible(true);
    readout_->invalid();
}

void CEditor::updateReadout() {
    if (!readout_ || !readoutControl_) return;
    float value = readoutControl_->getValue();
    // A multi-parameter view is asked for the value of the sub-parameter being edited, not for the
    // value of the whole view.
    if (auto* multi = dynamic_cast<CMultiControl*>(readoutControl_)) value = multi->getValueForTag(multi->getTag());
    char text[256] = {};
    valueToText(value, text, readoutControl_);
    readout_->setText(text);
    readout_->invalid();
}

void CEditor::hideReadout() {
    if (!readout_ || !readoutControl_) return;
    readoutControl_ = nullptr;
    readout_->setVisible(false);
    // The frame exists here: readoutControl_ is set after showReadout has tested it, and close()
    // clears the readout along with the frame.
    frame->invalidRect(readout_->getViewSize());
}

void CEditor::hostBeginEdit(int32_t index) {
    // Gestures on one parameter can overlap, as when the value entry and its field both open one.
    // The depth counts them, and the first alone queues the index for announcement.
    if (++openGestures_[index].depth == 1) unannounced_.push_back(index);
}

void CEditor::hostEndEdit(int32_t index) {
    auto open = openGestures_.find(index);
    if (open == openGestures_.end()) return;  // the host hears no end without its begin
    if (--open->second.depth > 0) return;
    // Copied out, because the erase below destroys the entry. A gesture that was not announced
    // leaves the waiting list instead, so the host hears neither its begin nor its end.
    const bool announced = open->second.announced;
    openGestures_.erase(open);
    if (announced)
        AEffGUIEditor::endEdit(index);
    else
        std::erase(unannounced_, index);
}

// A press that changes nothing (the first click of a double click, a cancelled entry) is no
// gesture for the host: its begin waits for the first change.
void CEditor::announceGestures() {
    for (const int32_t index : unannounced_) {
        auto open = openGestures_.find(index);
        if (open == openGestures_.end() || open->second.announced) continue;
        // Set before the host is called, so that a change the host sends back in the meantime does
        // not announce the same gesture twice.
        open->second.announced = true;
        AEffGUIEditor::beginEdit(index);
    }
    unannounced_.clear();
}

void CEditor::beginEdit(int32_t index) {
    PlugIn* plugIn = getPlugIn();
    if (!plugIn) return;
    // The frame hands over the control's tag, and the part of the edited control turns it into a
    // global index. This relies on controlBeginEdit having come first. With no edited control, the
    // number is taken as global already.
    if (editedControl_) index = plugIn->getGlobalIndex(getPartOfView(editedControl_), index);
    if (index >= 0 && index <= kLastHostIndex) hostBeginEdit(index);
}

void CEditor::endEdit(int32_t index) {
    PlugIn* plugIn = getPlugIn();
    if (!plugIn) return;
    // The same conversion as in beginEdit, which needs editedControl_ still set: controls must end
    // at the frame before they tell the listener, as CMultiControl::endEdit does.
    if (editedControl_) index = plugIn->getGlobalIndex(getPartOfView(editedControl_), index);
    if (index >= 0 && index <= kLastHostIndex) hostEndEdit(index);
}

void CEditor::controlTouched(CControl* control) {
    if (!control || control->getTag() < 0) return;
    // Compared by control rather than by tag: two views of tag 5 in different parts send the same
    // number, which showValue would pass over as unchanged.
    const bool other = control != touchedControl_;
    touchedControl_ = control;
    touchedTag_ = control->getTag();
    if (!isEditorOpen()) return;
    // The display fields' texts depend on which control is touched, not only on their values.
    if (other) {
        for (int32_t id = InternalId::DisplayParameter; id <= InternalId::DisplayController; ++id) {
            auto range = viewsByTag_.equal_range(id);
            for (auto it = range.first; it != range.second; ++it) {
                it->second->setDirty(true);
                it->second->invalid();
            }
        }
    }
    const auto tag = static_cast<float>(touchedTag_);
    // These two fields get the tag and the one after DisplayParameter the control's value;
    // applyParameter passes the three on unconverted, and valueToText makes the texts.
    setParameter(InternalId::DisplayParameter, tag);
    setParameter(InternalId::DisplayController, tag);
    setParameter(InternalId::DisplayParameter + 1, control->getValue());
}

void CEditor::closeValueEntry() {
    if (!valueEntry_) return;
    // Kept in a local because committing runs back through valueChanged, which may already take
    // the field out of the tree.
    CTextEdit* field = valueEntry_;
    field->looseFocus();  // commits a pending text
    // Still in the tree, the field is released by its container. Already taken out, it lives on
    // the reference from takeOutValueEntry, which is given back here.
    if (field->isAttached()) {
        if (auto* parent = dynamic_cast<CViewContainer*>(field->getParentView())) parent->removeView(field, true);
    } else {
        field->forget();
    }
    valueEntry_ = nullptr;
    // The field may itself have been the touched control, and the pointer must not outlive it.
    touchedControl_ = nullptr;
    endValueEntryGesture();
}

// --- MIDI ---------------------------------------------------------------------------------------------

void CEditor::routeMidiToViews(const VstMidiEvent* event) {
    PlugIn* plugIn = getPlugIn();
    if (!event || !plugIn) return;
    if (!isUserInterfaceThread()) {
        // The views are the user-interface thread's: the audio thread's events wait in the
        // plug-in's ring for the next idle (the ring has that one writer).
        if (PlugIn::onAudioThread()) plugIn->pushMidiEvent(*event);
        return;
    }
    routeToViews(*event);
}

void CEditor::routeToViews(const VstMidiEvent& event) {
    PlugIn* plugIn = getPlugIn();
    if (!plugIn) return;
    const std::size_t count = midiViews_.size();
    const int32_t channel = static_cast<unsigned char>(event.midiData[0]) & 0x0F;
    // The list is indexed against both the old count and its present size, because a view's
    // handler may change it: views added meanwhile miss this event, and a shortened list ends the
    // loop.
    for (std::size_t i = 0; i < count && i < midiViews_.size(); ++i) {
        IMIDIControl* midi = midiViews_[i];
        // A view hears just the channel of its part: status 0x93 reaches the views whose part has
        // channel 3.
        if (plugIn->getPartMidiChannel(getPartOfView(dynamic_cast<CView*>(midi))) == channel) midi->onMidiEvent(event);
    }
}

void CEditor::sendMidiFromControl(IMIDIControl* control, const VstMidiEvent& event) {
    PlugIn* plugIn = getPlugIn();
    if (!plugIn) return;
    VstMidiEvent sent = event;
    const auto status = static_cast<unsigned char>(sent.midiData[0]);
    // Status bytes below 0xF0 carry a channel in the low four bits, which is replaced by that of
    // the view's part: 0x90 becomes 0x93 for channel 3. System messages have none and pass
    // unchanged.
    if (status < 0xF0) {
        const int32_t channel = plugIn->getPartMidiChannel(getPartOfView(dynamic_cast<CView*>(control)));
        sent.midiData[0] = static_cast<char>((status & 0xF0) | (channel & 0x0F));
    }
    sent.deltaFrames = 0;  // at the start of the block that takes it
    // The host calls processEvents on its audio thread; this thread's notes wait in the plug-in's
    // queue for that thread's next call, which takes them in like the host's own.
    plugIn->queueEditorMidiEvent(sent);
}

// --- forwards to the plug-in ------------------------------------------------------------------------------

namespace {

// The kit's drag items as the plug-in reads dragged programs: files by their paths, texts.
ProgramDragData dragDataOf(CDragContainer* drag) {
    ProgramDragData data;
    // A null drag gives an empty list. Items of other kinds or without bytes are left out, so
    // positions in the result may differ from those in the drag.
    for (int32_t i = 0; drag && i < drag->getCount(); ++i) {
        int32_t size = 0, type = CDragContainer::kError;
        const auto* bytes = static_cast<const char*>(drag->getItem(i, size, type));
        if (!bytes || size < 0 || (type != CDragContainer::kFile && type != CDragContainer::kText)) continue;
        std::string item(bytes, std::size_t(size));
        if (!item.empty() && item.back() == 0) item.pop_back();  // texts and paths may carry their NUL
        data.push_back({type == CDragContainer::kFile ? ProgramDragItem::kFile : ProgramDragItem::kText, item});
    }
    return data;
}

}  // namespace

bool CEditor::executeListCommand(CView* view, int32_t listTag, std::vector<int32_t>& selection, int32_t command) {
    PlugIn* plugIn = getPlugIn();
    if (!plugIn) return false;
    plugIn->performProgramListAction(getPartOfView(view), listTag, selection, command);
    // True says that a plug-in was there to take the command, not that the action changed
    // anything.
    return true;
}

bool CEditor::isListCommandEnabled(CView* view, int32_t listTag, int32_t command) {
    PlugIn* plugIn = getPlugIn();
    return plugIn && plugIn->isProgramListActionEnabled(getPartOfView(view), listTag, command);
}

bool CEditor::queryListCommand(CView* view, int32_t listTag, std::vector<int32_t>& selection, int32_t command) {
    PlugIn* plugIn = getPlugIn();
    return plugIn && plugIn->canPasteProgramData(getPartOfView(view), listTag, selection, command);
}

bool CEditor::exportListItems(CView* view, int32_t listTag, const std::vector<int32_t>& selection,
                              std::vector<char>& paths, std::string& text) {
    PlugIn* plugIn = getPlugIn();
    return plugIn && plugIn->exportProgramsToBuffers(getPartOfView(view), listTag, selection, paths, text);
}

bool CEditor::exportListItemsText(CView* view, int32_t listTag, const std::vector<int32_t>& selection,
                                  Clipboard* clipboard, int32_t) {
    PlugIn* plugIn = getPlugIn();
    return plugIn && clipboard &&
           plugIn->exportProgramsToClipboard(getPartOfView(view), listTag, selection, *clipboard);
}

bool CEditor::importListItems(CView* view, int32_t listTag, std::vector<int32_t>& selection, Clipboard* clipboard,
                              int32_t mode) {
    PlugIn* plugIn = getPlugIn();
    return plugIn && clipboard && plugIn->importPrograms(getPartOfView(view), listTag, selection, *clipboard, mode);
}

bool CEditor::beginListDrag(CView* view, int32_t listTag, std::vector<int32_t>& selection, CDragContainer* drag,
                            bool& fromThisInstance, int32_t& sourceTag, int32_t& mode) {
    PlugIn* plugIn = getPlugIn();
    if (!plugIn) return false;
    const ProgramDragData data = dragDataOf(drag);
    // The plug-in writes its answer into the reference arguments; without a plug-in they keep what
    // the caller put there.
    return plugIn->parseProgramDragData(getPartOfView(view), listTag, selection, &data, nullptr, fromThisInstance,
                                        sourceTag, mode);
}

bool CEditor::dropOnList(CView* view, int32_t listTag, std::vector<int32_t>& selection, CDragContainer* drag,
                         int32_t mode) {
    PlugIn* plugIn = getPlugIn();
    return plugIn && plugIn->dropPrograms(getPartOfView(view), listTag, selection, dragDataOf(drag), mode);
}

// The drag's items are read once for both the question and the drop.
bool CEditor::dropOnFrame(CDragContainer* drag) {
    PlugIn* plugIn = getPlugIn();
    if (!plugIn) return false;
    const ProgramDragData data = dragDataOf(drag);
    // A null view gives part -1, not the selected part.
    const int32_t part = getPartOfView(nullptr);
    std::vector<int32_t> list;
    bool fromThisInstance = false;
    int32_t sourceTag = -1;
    int32_t mode = 0;
    // Programs dragged from this instance's own program list are refused; otherwise a drag let go
    // over the window would drop the list onto itself.
    if (plugIn->parseProgramDragData(part, -1, list, &data, nullptr, fromThisInstance, sourceTag, mode) &&
        fromThisInstance && sourceTag == InternalId::ProgramList)
        return false;
    // The list goes on as the parser left it, but the mode is fixed at 1 whatever the parser
    // answered.
    return plugIn->dropPrograms(part, InternalId::ProgramList, list, data, 1);
}

void CEditor::computeCurve(CView* view, float* values, int32_t count, int32_t tag) {
    // Without a plug-in the values are left untouched, so the caller should have filled them
    // beforehand.
    if (PlugIn* plugIn = getPlugIn()) plugIn->computeCurve(values, count, getPartOfView(view), tag);
}

void CEditor::setPendingFilePaths(const char* path, bool clear) {
    if (PlugIn* plugIn = getPlugIn()) plugIn->addStringToList(path, clear);
}
