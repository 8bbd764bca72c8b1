// The kit's file selector (VSTGUI 4 names): open one or several files, save a file, or
// choose a folder. On Linux it runs zenity, else kdialog, when one is installed (arguments
// as an argument vector, never through a shell); without either it returns no choice.
// Tests replace what a run returns through setRunHook.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class CFrame;

class CFileExtension {
public:
    CFileExtension(const std::string& description, const std::string& extension, const std::string& mimeType = "",
                   int32_t macType = 0);

    const std::string& getDescription() const { return description_; }
    const std::string& getExtension() const { return extension_; }
    const std::string& getMimeType() const { return mimeType_; }
    int32_t getMacType() const { return macType_; }

private:
    std::string description_;
    std::string extension_;
    std::string mimeType_;
    int32_t macType_;
};

class CNewFileSelector {
public:
    enum Style { kSelectFile, kSelectSaveFile, kSelectDirectory };

    // UI thread: a new selector with one reference (forget releases it).
    static CNewFileSelector* create(CFrame* parent = nullptr, Style style = kSelectFile);

    void setTitle(const std::string& title) { title_ = title; }
    void setInitialDirectory(const std::string& folder) { initialDirectory_ = folder; }
    void setDefaultSaveName(const std::string& name) { defaultSaveName_ = name; }
    void setDefaultExtension(const CFileExtension& extension);
    void addFileExtension(const CFileExtension& extension) { extensions_.push_back(extension); }
    void setAllowMultiFileSelection(bool state) { allowMultiple_ = state; }

    // UI thread: shows the selector and waits; true when something was chosen.
    bool runModal();
    uint32_t getNumSelectedFiles() const { return uint32_t(result_.size()); }
    // The chosen path at index, or null.
    const char* getSelectedFile(uint32_t index) const;

    void remember() { ++references_; }
    void forget();

    Style getStyle() const { return style_; }
    CFrame* getFrame() const { return frame_; }
    const std::string& getTitle() const { return title_; }
    const std::string& getInitialDirectory() const { return initialDirectory_; }
    // The default extension first, then the others.
    const std::vector<CFileExtension>& getExtensions() const { return extensions_; }
    bool isMultiFileSelectionAllowed() const { return allowMultiple_; }

    // Tests: a run asks the hook instead of showing a dialog; the hook's paths are the choice.
    using RunHook = std::function<std::vector<std::string>(const CNewFileSelector&)>;
    static void setRunHook(RunHook hook);

protected:
    CNewFileSelector(CFrame* frame, Style style) : frame_(frame), style_(style) {}
    virtual ~CNewFileSelector() = default;
    // The paths the user chose, in order; empty when cancelled.
    virtual std::vector<std::string> runModalInternal();

private:
    CFrame* frame_;
    Style style_;
    std::string title_;
    std::string initialDirectory_;
    std::string defaultSaveName_;
    std::vector<CFileExtension> extensions_;
    bool hasDefaultExtension_ = false;
    bool allowMultiple_ = false;
    std::vector<std::string> result_;
    int32_t references_ = 1;
};
