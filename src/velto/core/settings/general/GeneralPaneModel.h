#pragma once

#include <QObject>
#include <string>

#include "velto/core/OverlayVariant.h"

namespace velto {

struct SettingsPaneContext;

// The general pane's view-local values, seeded when the pane is built and
// changed only by its controls, and the pane's actions: each writes the
// defaults or the system at once. Main thread only.
class GeneralPaneModel : public QObject {
    Q_OBJECT

public:
    static constexpr const char* resetMessage = "Reset all Ravik preferences?";
    static constexpr const char* resetInformative =
        "Clears engine choice, hotkey binding, formatting profiles, and vocabulary back to defaults. Transcripts and actions stay where "
        "they are.";
    static constexpr const char* resetButton = "Reset";

    // The context must outlive the model.
    explicit GeneralPaneModel(const SettingsPaneContext& context, QObject* parent = nullptr);

    bool launchAtLogin() const { return launchAtLogin_; }
    bool partialTranscripts() const { return partialTranscripts_; }
    OverlayVariant overlayVariant() const { return overlayVariant_; }

    // The switch: the login item follows, a refusal shows an alert and the
    // switch keeps the user's wish.
    void setLaunchAtLogin(bool enabled);
    // The switch: stored for the next dictation.
    void setPartialTranscripts(bool enabled);
    // A tile: stored and handed to the application, also when it is the
    // variant already chosen.
    void selectVariant(OverlayVariant variant);

    // Asked afresh on every call: the engine in use and whether the streaming
    // model is on disk.
    bool streamingAvailable() const;
    bool tileDisabled(OverlayVariant variant) const;
    std::string variantSubtitle() const;
    std::string partialsDescription() const;
    std::string versionString() const;

    void useAppleSpeech();
    void jumpToEngines();
    void openOnboarding();
    void revealBundle();

    void checkMicrophone();
    void openAccessibilitySettings();
    void openInputMonitoringSettings();
    // Returns at once; the grants refresh once the system has answered.
    void requestSpeechRecognition();

    // Asks first; on "Reset" the formatting profiles and the vocabulary take
    // their built-in lists, every preference is removed and the application
    // starts anew. A store whose file is not written says so first, when no
    // pane has in this run.
    void resetAllPreferences();

signals:
    void launchAtLoginChanged();
    void partialTranscriptsChanged();
    void overlayVariantChanged();
    // The engine in use changed, or the streaming model was added or deleted.
    void engineChanged();

private:
    const SettingsPaneContext& context_;
    bool launchAtLogin_;
    bool partialTranscripts_;
    OverlayVariant overlayVariant_;
};

}  // namespace velto
