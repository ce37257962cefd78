#pragma once

#include <QString>
#include <QStringList>

// Path arithmetic on texts alone (the disk is never consulted) for the organizer's plan
// views. Separators and letter case follow the platform: on Windows both separators are
// accepted, drive letters are recognised and components compare without regard to case.
namespace orgpaths {

// Last component of `path` ("" when there is none); trailing separators are ignored.
QString name(const QString &path);

// `path` without its last component, normalised ("." for a bare name, the root for a
// top-level entry).
QString parent(const QString &path);

// The folder as shown in the plan editor: relative to `base` when it lies within it ("."
// for `base` itself), otherwise the whole folder. Both are compared component by
// component after collapsing repeated separators and "." components.
QString display_folder(const QString &folder, const QString &base);

// `base` / `folder` / `file_name` with the platform's joining rules: empty text and "."
// add nothing, an absolute `folder` replaces `base` (on Windows a rooted folder without a
// drive keeps the drive of `base`), ".." stays as typed, repeated separators collapse.
QString join(const QString &base, const QString &folder, const QString &file_name);

// A destination made absolute against `base` when it is relative, then normalised: native
// separators, "." and ".." resolved. An absolute destination is returned unchanged.
QString absolute_destination(const QString &base, const QString &destination);

// True when `path` is absolute by the platform's rules.
bool is_absolute(const QString &path);

// The components under which the plan tree files `destination`: the destination relative
// to `base` (".." components where it lies outside), or the destination itself where no
// relative form exists (another drive), split at either separator.
QStringList tree_components(const QString &base, const QString &destination);

} // namespace orgpaths
