#pragma once

#include <QFrame>
#include <QString>
#include <QWidget>

class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QSlider;
class QVBoxLayout;

// A titled box that stacks settings rows under a header.
class SettingsGroup : public QFrame {
    Q_OBJECT
public:
    explicit SettingsGroup(const QString &title, QWidget *parent = nullptr);
    void add_row(QWidget *widget);

private:
    QVBoxLayout *_layout = nullptr;
};

// One settings row: label and optional description on the left, controls on the right.
class SettingsRow : public QWidget {
    Q_OBJECT
public:
    SettingsRow(const QString &label, const QString &desc, QWidget *parent = nullptr);
    void add_control(QWidget *widget);

private:
    QHBoxLayout *_controls = nullptr;
};

// The settings view: delete mode, image similarity threshold and excluded paths, each saved
// to the configuration store as soon as the user finishes a change. Emits nothing; the other
// views read the settings from the store when they need them.
class SettingsTab : public QWidget {
    Q_OBJECT
public:
    explicit SettingsTab(QWidget *parent = nullptr);

    // Reads the three settings from the store into the controls. Never saves.
    void load_settings();
    // Writes IMAGE_SIMILARITY, USE_RECYCLE_BIN and EXCLUSIONS, in that order.
    void save_settings();
    // Sets the delete mode, restyles the two buttons and saves.
    void _set_recycle(bool use_recycle);

    QPushButton *recycle_btn = nullptr;
    QPushButton *perm_btn = nullptr;
    QSlider *sim_slider = nullptr;
    QLabel *sim_lbl = nullptr;
    QLineEdit *excl_input = nullptr;
    bool _use_recycle = true;

private:
    void init_ui();
    QPushButton *_seg_btn(const QString &text);
    void _style_seg(QPushButton *button, bool active);
    void _style_delete_mode();

    QString _excl_committed; // the field's text as last loaded or saved
};
