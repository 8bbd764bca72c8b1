// The plug-in's editor. It is made once with the plug-in (reading the layout's window size,
// default font and bitmaps) and builds a new view tree from the layout document
// "zarvo_editor.xml" at every open; close throws the tree away. It is the listener of every
// control and keeps the views and the plug-in's parameters in step both ways: views report
// plain values; parameter changes come back through setParameter, from any thread, and reach
// the views on the user-interface thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <thread>
#include <vector>

#include "editor/core/IMIDIControl.h"
#include "framework/xml/XmlDocument.h"
#include "platform/vstgui/aeffguieditor.h"
#include "platform/vstgui/ccontrol.h"

class CBitmapManager;
class Clipboard;
class PlugIn;
class CIndexedMenu;
class CLabel;

namespace VSTGUI {
class CDragContainer;
class CFontDesc;
class CBitmap;
class CTextEdit;
class CScrollbar;
}

class CEditor : public AEffGUIEditor, public VSTGUI::CControlListener, public IMIDIControlListener {
public:
    static constexpr const char* kLayoutName = "zarvo_editor.xml";
    // Deeper levels of the layout are not built.
    static constexpr int32_t kMaxLayoutDepth = 64;

    // UI thread, from the plug-in's constructor: the window size and the default font come from
    // the layout at their first request, the bitmaps at the first open; no window exists yet.
    explicit CEditor(AudioEffect* plugin);
    ~CEditor() override;

    // --- the host's editor calls (UI thread) -------------------------------------------------
    // Builds the views in the host's window (null: an image only); always true.
    bool open(void* systemWindow) override;
    void close() override;
    // Host's UI thread: the window size the layout gives (read from it at the first request).
    bool getRect(ERect** rect) override;
    // MIDI for the views, parameter changes from other threads, a scheduled redraw, the frame.
    void idle() override;
    // Any thread: parameter index now has this normalised value (the views read it back).
    void setParameter(int32_t index, float value) override;
    // How knobs follow the mouse, from the "Control Mode" preference.
    int32_t getKnobMode() const override;
    // The frame's edit gestures: global indices up to 0x3FFF reach the host.
    void beginEdit(int32_t index) override;
    void endEdit(int32_t index) override;

    // --- value entry and display texts (UI thread) ----------------------------------------------
    virtual void controlTouched(VSTGUI::CControl* control);
    // A field for typing the control's value, over the control, editing at once.
    virtual bool openValueEntry(VSTGUI::CControl* control, VSTGUI::CButtonState buttons, const char* text);
    // Commits and removes an open (or committed but not yet deleted) value-entry field.
    virtual void closeValueEntry();
    // The display text of a value of the view's parameter, as the plug-in writes it.
    virtual void valueToText(float value, char* text, VSTGUI::CView* view);
    VSTGUI::CTextEdit* getValueEntry() const { return valueEntry_; }

    // --- the program list and curves, forwarded to the plug-in with the view's part ------------
    virtual bool executeListCommand(VSTGUI::CView* view, int32_t listTag, std::vector<int32_t>& selection,
                                    int32_t command);
    virtual bool isListCommandEnabled(VSTGUI::CView* view, int32_t listTag, int32_t command);
    virtual bool queryListCommand(VSTGUI::CView* view, int32_t listTag, std::vector<int32_t>& selection,
                                  int32_t command);
    // paths: the staged program files, each ended by a NUL; text: the programs as text.
    virtual bool exportListItems(VSTGUI::CView* view, int32_t listTag, const std::vector<int32_t>& selection,
                                 std::vector<char>& paths, std::string& text);
    virtual bool exportListItemsText(VSTGUI::CView* view, int32_t listTag, const std::vector<int32_t>& selection,
                                     Clipboard* clipboard, int32_t mode);
    virtual bool importListItems(VSTGUI::CView* view, int32_t listTag, std::vector<int32_t>& selection,
                                 Clipboard* clipboard, int32_t mode);
    virtual bool beginListDrag(VSTGUI::CView* view, int32_t listTag, std::vector<int32_t>& selection,
                               VSTGUI::CDragContainer* drag, bool& fromThisInstance, int32_t& sourceTag,
                               int32_t& mode);
    virtual bool dropOnList(VSTGUI::CView* view, int32_t listTag, std::vector<int32_t>& selection,
                            VSTGUI::CDragContainer* drag, int32_t mode);
    // A drop outside every list: a copy into the selected part's program list, except programs
    // dragged out of this instance's own program list, which change nothing.
    bool dropOnFrame(VSTGUI::CDragContainer* drag);
    virtual void computeCurve(VSTGUI::CView* view, float* values, int32_t count, int32_t tag);
    // clear empties the plug-in's pending file paths, else the path is appended.
    void setPendingFilePaths(const char* path, bool clear);

    // --- views and parameters (UI thread) -------------------------------------------------------
    virtual void refreshAllViews();
    virtual void updateViewsForParameter(int32_t part, int32_t tag);
    virtual void updateViewsOfControl(VSTGUI::CControl* control);
    // UI or audio thread: a MIDI event for the MIDI views of the part on its channel (from
    // another thread it waits for the next idle); null is ignored.
    virtual void routeMidiToViews(const VstMidiEvent* event);
    virtual void fillValueMenus(int32_t tag);
    // The tables of the list parameter tag: entry and postfix texts of the values first..last.
    void fillTables(int32_t tag, int32_t first, int32_t last);
    PlugIn* getPlugIn() const;
    virtual bool usesPlainValues(VSTGUI::CControl* control, int32_t tag);
    // The view's 'part' attribute; the selected part without one (or -1); -1 for null.
    virtual int32_t getPartOfView(VSTGUI::CView* view) const;

    // --- the layout (UI thread) -----------------------------------------------------------------
    virtual XMLRoot* loadLayoutDocument();
    virtual void readFrameSize(XMLNode* document);
    virtual void readDefaults(XMLNode* document);
    virtual void loadBitmaps(XMLNode* document);
    // Milliseconds the build took, or 0 without a frame afterwards.
    virtual uint32_t buildViews(XMLNode* document);
    virtual void buildChildren(XMLNode* element, VSTGUI::CViewContainer* container, int32_t depth = 0);
    // A new view for a layout element, or null when the element names no view class.
    virtual VSTGUI::CView* createView(XMLNode* element, VSTGUI::CControlListener* listener, int32_t tagOffset);
    // The curve views (shape display, envelope, step sequencer) and the scope; null for others.
    virtual VSTGUI::CView* createCurveView(XMLNode* element, VSTGUI::CControlListener* listener,
                                           const VSTGUI::CRect& size, int32_t tag, int32_t part,
                                           VSTGUI::CBitmap* background);
    virtual void addView(VSTGUI::CView* view, VSTGUI::CViewContainer* container);
    virtual VSTGUI::CBitmap* bitmapForName(const std::string& name);
    virtual VSTGUI::CBitmap* bitmapForAttribute(XMLNode* element, const char* attribute);
    virtual int32_t parameterIndexForAttribute(XMLNode* element, int32_t part, const char* attribute);
    // The view-class table: the class index of an element name (exact, case matters), or -1.
    virtual int32_t classIndexForName(const char* name);
    // Style words, each a whole word of the text (see CEditorViewFactory.cpp).
    virtual int32_t parseStyle(const std::string& text);
    virtual int32_t parseBrowserStyle(const std::string& text);
    // "Align" words: the first of Center, Right found (else left); Middle, Bottom (else the Top bit).
    virtual int32_t parseHorizontalAlign(const std::string& text);
    virtual int32_t parseVerticalAlign(const std::string& text);
    // Text margins: the "Inset" attribute, else the tile margins of a nine-part background, else none.
    static VSTGUI::CRect textInsetFor(XMLNode* element, VSTGUI::CBitmap* background);
    // The element's "Entry" children (Value, Name) as the menu's indexed items, in order.
    static void addIndexedEntries(XMLNode* element, CIndexedMenu* menu);
    // "Left" 0, "Right" 1, "Bottom" 3, anything else 2 (top).
    virtual int32_t parseTabPosition(const std::string& text);
    // The scrollbars of a scroll view or file browser, restyled from the element.
    virtual void styleScrollbars(XMLNode* element, VSTGUI::CScrollbar* horizontal, VSTGUI::CScrollbar* vertical,
                                 int32_t browserStyle);
    // The value-to-text function of text views and buttons: user is the view.
    static void valueToTextOfView(float value, char* text, void* user);
    // A wheel step per notch: one step of a stepped parameter, a hundredth of a continuous one
    // (a single-valued parameter, and every index without a type, counts as continuous).
    static float wheelStepFor(float steps);

    // --- CControlListener and IMIDIControlListener (UI thread) ------------------------------------
    void valueChanged(VSTGUI::CControl* control) override;
    int32_t controlModifierClicked(VSTGUI::CControl* control, VSTGUI::CButtonState buttons) override;
    void controlBeginEdit(VSTGUI::CControl* control) override;
    void controlEndEdit(VSTGUI::CControl* control) override;
    void sendMidiFromControl(IMIDIControl* control, const VstMidiEvent& event) override;

    // --- state, for the plug-in, tests and tools ----------------------------------------------------
    bool isEditorOpen() const { return isOpen_.load(std::memory_order_acquire); }
    // Any thread: whether the caller is the thread the host opens and idles the editor on.
    bool isUserInterfaceThread() const;
    // UI thread; the first call of these reads the layout when the editor has not done so yet.
    const ERect& getEditorRect() {
        readLayoutSettings();
        return rect;
    }
    VSTGUI::CFontDesc* getDefaultFont() {
        readLayoutSettings();
        return defaultFont_;
    }
    const VSTGUI::CColor& getDefaultColour() {
        readLayoutSettings();
        return defaultColour_;
    }
    int32_t getPartSelectorTag() const { return partSelectorTag_; }
    int32_t getControlModeIndex() const { return controlModeIndex_; }
    VSTGUI::CControl* getTouchedControl() const { return touchedControl_; }
    int32_t getTouchedTag() const { return touchedTag_; }
    VSTGUI::CControl* getEditedControl() const { return editedControl_; }
    // The value of the control being changed, shown beside it while it is touched (null when
    // closed; hidden between gestures).
    CLabel* getReadout() const { return readout_; }
    const std::multimap<int32_t, VSTGUI::CView*>& getViewsByTag() const { return viewsByTag_; }
    const std::vector<IMIDIControl*>& getMidiViews() const { return midiViews_; }
    // Host gestures begun and not yet ended (global indices).
    std::size_t getOpenGestureCount() const { return openGestures_.size(); }
    bool isFontsPending() {
        readLayoutSettings();
        return fontsPending_;
    }
    bool isBitmapsPending() {
        readLayoutSettings();
        return bitmapsPending_;
    }
    static CBitmapManager* getBitmapManager();
    static int32_t getLiveEditorCount();

protected:
    // The view attribute that holds the part a view was built for.
    static constexpr VSTGUI::CViewAttributeID kPartAttribute = VSTGUI::viewAttributeId("part");
    // One changed parameter shown on every view bound to it (the part selector redraws all of
    // them), on the user-interface thread.
    void applyParameter(int32_t index, float value);
    // The range, default and wheel step of one control from the plug-in.
    void updateControlRange(VSTGUI::CControl* control, int32_t part, int32_t tag, bool byGlobalIndex);
    // UI thread: one event to the MIDI views of the part on its channel.
    void routeToViews(const VstMidiEvent& event);
    // The host's edit gesture around a value entry, by the parameter's global index.
    void endValueEntryGesture();
    // The value entry out of the tree after it committed or was cancelled.
    void takeOutValueEntry();
    // One control's value as its kind shows it (an indexed menu chooses its entry).
    void showValue(VSTGUI::CControl* control, float plain);
    // Gestures for the host by global index: nested begins of one index count once, the host
    // hears a begin only at the gesture's first change (announceGestures, before the value is
    // set), and an end only after its begin.
    void hostBeginEdit(int32_t index);
    void hostEndEdit(int32_t index);
    void announceGestures();
    // UI thread: the readout beside the control a gesture begins on, its text, its end.
    void showReadout(VSTGUI::CControl* control);
    void updateReadout();
    void hideReadout();
    // UI thread, once: what construction takes from the plug-in's layout (frame size, default
    // font, the images and fonts left to the first open).
    void readLayoutSettings();

    // The plug-in the editor was made for, found once: it makes the editor in its constructor
    // and deletes it in its destructor, so the cast of the effect answers the same all along,
    // and each cast compared type names (several casts for each value a control sets).
    PlugIn* plugIn_ = nullptr;
    // A host opens many instances whose editors it never shows, and parsing the layout cost
    // each of them milliseconds: construction leaves it to the first request for what it gives.
    bool layoutPending_ = false;
    bool fontsPending_ = false;
    bool bitmapsPending_ = false;  // the layout's images wait for the first open
    VSTGUI::CFontDesc* defaultFont_ = nullptr;
    VSTGUI::CColor defaultColour_{255, 255, 255, 255};
    int32_t partSelectorTag_ = -1;
    VSTGUI::CControl* touchedControl_ = nullptr;
    int32_t touchedTag_ = 0;
    int32_t controlModeIndex_;
    std::multimap<int32_t, VSTGUI::CView*> viewsByTag_;
    std::vector<IMIDIControl*> midiViews_;
    VSTGUI::CTextEdit* valueEntry_ = nullptr;
    int32_t valueEntryIndex_ = -1;  // global index whose gesture the open entry holds, or -1
    VSTGUI::CControl* editedControl_ = nullptr;
    int32_t editDepth_ = 0;
    CLabel* readout_ = nullptr;  // the frame owns it
    VSTGUI::CControl* readoutControl_ = nullptr;
    struct OpenGesture {
        int32_t depth = 0;
        bool announced = false;  // the host heard its begin
    };
    std::map<int32_t, OpenGesture> openGestures_;  // by global index
    std::vector<int32_t> unannounced_;              // begun and not yet heard, in the order begun
    CBitmapManager* bitmapManager_ = nullptr;
    // A full-frame redraw is due after redrawCountdown_ more idle calls.
    bool redrawPending_ = false;
    int32_t redrawCountdown_ = 0;
    std::atomic<bool> isOpen_{false};

    // Views of the layout's top level that are no frame: registered but shown nowhere; they are
    // released at close.
    std::vector<VSTGUI::CView*> detachedViews_;
    std::atomic<std::thread::id> userInterfaceThread_{};
};
