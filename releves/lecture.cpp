// SPDX-License-Identifier: GPL-3.0-or-later
#include "lecteurs.h"

#include <QFile>
#include <QFileInfo>

namespace kesmar::releves {

// Chooses the reader for a statement file and hands it over. A known extension settles the format
// before the content is looked at, so OFX text in a « .csv » goes to the CSV reader. LireReleve
// guesses only when the options say Auto, then passes a path to the OFX reader and bytes to the
// other two.
Format DevinerFormat(const QString &chemin, const QByteArray &debut) {
    const QString ext = QFileInfo(chemin).suffix().toLower();
    if (ext == QLatin1String("ofx") || ext == QLatin1String("qfx")) return Format::Ofx;
    if (ext == QLatin1String("qif")) return Format::Qif;
    if (ext == QLatin1String("csv")) return Format::Csv;
    const QByteArray d = debut.left(4096).toUpper();
    if (d.contains("OFXHEADER") || d.contains("<OFX>")) return Format::Ofx;
    QByteArray sans = debut;
    // trimmed() doesn't remove a UTF-8 byte order mark, which would hide the leading « ! ».
    if (sans.startsWith("\xEF\xBB\xBF")) sans.remove(0, 3);
    if (sans.trimmed().startsWith('!')) return Format::Qif;
    return Format::Csv;
}

Releve LireReleve(const QString &chemin, const Options &options) {
    QFile f(chemin);
    if (!QFileInfo(chemin).isFile()) throw ErreurReleve(QStringLiteral("le fichier n'existe pas"));
    if (!f.open(QIODevice::ReadOnly)) throw ErreurReleve(QStringLiteral("le fichier ne peut pas être lu (%1)").arg(f.errorString()));
    Format format = options.format;
    // peek leaves the read position at the start, so readAll below still returns the whole file.
    if (format == Format::Auto) format = DevinerFormat(chemin, f.peek(4096));
    if (format == Format::Ofx) {
        f.close();
        return LireOfx(chemin, options);
    }
    const QByteArray octets = f.readAll();
    if (f.error() != QFileDevice::NoError)
        throw ErreurReleve(QStringLiteral("le fichier ne peut pas être lu (%1)").arg(f.errorString()));
    if (octets.trimmed().isEmpty()) throw ErreurReleve(QStringLiteral("le fichier est vide"));
    return format == Format::Qif ? LireQif(octets, options) : LireCsv(octets, options);
}

}  // namespace kesmar::releves
