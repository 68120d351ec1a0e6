// SPDX-License-Identifier: GPL-3.0-or-later
#include "releve.h"

namespace kesmar::releves {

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

std::optional<Format> FormatNomme(const QString &nom) {
    const QString n = nom.trimmed().toLower();
    if (n == QLatin1String("ofx") || n == QLatin1String("qfx")) return Format::Ofx;
    if (n == QLatin1String("qif")) return Format::Qif;
    if (n == QLatin1String("csv")) return Format::Csv;
    if (n == QLatin1String("auto") || n.isEmpty()) return Format::Auto;
    return std::nullopt;
}

}  // namespace kesmar::releves
