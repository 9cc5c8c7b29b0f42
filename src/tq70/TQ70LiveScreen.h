#pragma once

#include <QByteArray>
#include <QImage>
#include <QWidget>

#include <memory>
#include <vector>

class M17Protocol;
class M30Protocol;
class QPushButton;
class QTimer;
struct M30_keyboard_data;

namespace Ui {
class TQ70LiveScreen;
}

// A window that mirrors the TQ70 probe's display and keypad: shows the probe's screen image on demand or on
// a timer, sends the probe the key presses of five on-screen keys and lights the key that the probe reports
// as pressed.
class TQ70LiveScreen : public QWidget
{
    Q_OBJECT
public:
    // The probe's key codes (command 8041 and key frames).
    enum KeyCode { KeyEnter = 28, KeyUp = 103, KeyLeft = 105, KeyRight = 106, KeyDown = 108 };

    // The probe sends its screen as a BMP file; larger images are not taken for a screen.
    static constexpr const char* ScreenFormat = "BMP";
    static constexpr int MaxScreenSide = 2048;

    // Sends nothing to the probe; the refresh timer stays stopped until a refresh choice is made.
    TQ70LiveScreen(std::shared_ptr<M17Protocol> system, std::shared_ptr<M30Protocol> family);
    ~TQ70LiveScreen() override;

    // The screen image in the bytes of one transfer; a null image when they are not a BMP image or the image
    // is larger than MaxScreenSide a side.
    static QImage decodeScreen(const QByteArray& bytes);

public slots:
    // Page 2 applies the refresh choice; any other page stops the refresh.
    void tabPageChanged(int page);

private slots:
    void upButton();
    void downButton();
    void leftButton();
    void rightButton();
    void enterButton();
    // Downloads the screen image and shows it; after a failed download the shown image stays.
    void refreshButton();
    void getUnitScreenShot();
    void setRefresh();
    void clearButtons();
    void keyboardData(std::shared_ptr<M30_keyboard_data> data);

private:
    QPushButton* keyButton(int code) const;

    std::unique_ptr<Ui::TQ70LiveScreen> ui;
    std::shared_ptr<M17Protocol> m_system;
    std::shared_ptr<M30Protocol> m_family;
    QTimer* m_refreshTimer;
    std::vector<char> m_screen;
};
