// SPDX-License-Identifier: GPL-3.0-or-later
#include "releve.h"

namespace kesmar::releves {

// Converts between the module's values and their text: an error into its message, a format to and
// from its name, an encoding name into its canonical spelling. Unknown names are reported through
// the return value, not by an exception.
QString ErreurReleve::texte() const {
    return ligne_ > 0 ? QStringLiteral("ligne %1 : %2").arg(ligne_).arg(phrase_) : phrase_;
}

QString NomFormat(Format f) {
    switch (f) {
    case Format::Ofx: return QStringLiteral("ofx");
    case Format::Qif: return QStringLiteral("qif");
    case Format::Csv: return QStringLiteral("csv");
    case Format::Auto: break;
    }
    return QStringLiteral("auto");
}

// An empty name means Auto, whereas nullopt means the name is unknown. « qfx » is accepted but
// NomFormat gives it back as « ofx ».
std::optional<Format> FormatNomme(const QString &nom) {
    const QString n = nom.trimmed().toLower();
    if (n == QLatin1String("ofx") || n == QLatin1String("qfx")) return Format::Ofx;
    if (n == QLatin1String("qif")) return Format::Qif;
    if (n == QLatin1String("csv")) return Format::Csv;
    if (n == QLatin1String("auto") || n.isEmpty()) return Format::Auto;
    return std::nullopt;
}

QString NomEncodage(const QString &nom) {
    // Dropping underscores folds variants together: « iso_8859-1 » becomes « ISO8859-1 » and «
    // utf_8 » becomes « UTF8 », both listed below.
    const QString n = nom.trimmed().toUpper().remove(u'_');
    if (n == QLatin1String("UTF-8") || n == QLatin1String("UTF8")) return QStringLiteral("UTF-8");
    if (n == QLatin1String("LATIN-1") || n == QLatin1String("LATIN1") || n == QLatin1String("ISO-8859-1") ||
        n == QLatin1String("ISO8859-1"))
        return QStringLiteral("ISO-8859-1");
    if (n == QLatin1String("WINDOWS-1252") || n == QLatin1String("CP1252") || n == QLatin1String("1252"))
        return QStringLiteral("WINDOWS-1252");
    if (n == QLatin1String("ISO-8859-15") || n == QLatin1String("LATIN-9") || n == QLatin1String("LATIN9"))
        return QStringLiteral("ISO-8859-15");
    // The empty result marks an unknown encoding; LireOfx tests for it and throws.
    return QString();
}

}  // namespace kesmar::releves
