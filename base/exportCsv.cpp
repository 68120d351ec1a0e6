// SPDX-License-Identifier: GPL-3.0-or-later
#include "exportCsv.h"

#include "export.h"
#include "outil.h"

#include <QIODevice>
#include <QStringDecoder>

#include <limits>

namespace kesmar::outil {

namespace {

// Turns the arguments of the export command into a form, a filter and one or two paths, then hands
// them to the CSV writer. The arguments are checked to the end before the database is opened, and
// a misuse is refused with code 2. With one path the CSV goes to the output stream, as raw bytes
// when the stream has a device and as decoded text when it writes to a string; with two it goes to
// a new file and the stream gets a sentence with the count.
const QString kUsage = QStringLiteral("Usage : kesmar-base exporter [--tableur] [--annee AAAA] [--compte ID] FICHIER [SORTIE.csv]");

[[noreturn]] void malEcrite() { Refuser(kUsage, 2); }

}  // namespace

int Exporter(const QStringList &a, QTextStream &sortie) {
    FormeExport forme = FormeExport::Script;
    bool tableur = false;
    FiltreExport filtre;
    QStringList fichiers;
    for (qsizetype i = 0; i < a.size(); ++i) {
        const QString &x = a[i];
        if (x == QLatin1String("--tableur")) {
            if (tableur) malEcrite();
            tableur = true;
            forme = FormeExport::Tableur;
        } else if (x == QLatin1String("--annee") || x == QLatin1String("--compte")) {
            if (i + 1 >= a.size()) malEcrite();
            // The next argument is taken as the value even if it starts with two dashes: «
            // --compte --tableur » is refused as a bad id.
            const QString v = a[++i];
            bool ok = false;
            if (x == QLatin1String("--annee")) {
                if (filtre.annee) malEcrite();
                const int annee = v.toInt(&ok);
                // The length test refuses « 24 »; the sign test refuses « -123 », which also has
                // four characters.
                if (!ok || v.size() != 4 || annee < 0)
                    Refuser(QStringLiteral("« %1 » n'est pas une année (AAAA).").arg(v), 2);
                filtre.annee = annee;
            } else {
                if (filtre.idCompte) malEcrite();
                const qlonglong id = v.trimmed().toLongLong(&ok);
                if (!ok || id < std::numeric_limits<std::int32_t>::min() || id > std::numeric_limits<std::int32_t>::max())
                    Refuser(QStringLiteral("« %1 » n'est pas un id de compte (un nombre entier).").arg(v), 2);
                filtre.idCompte = id;
            }
        } else if (x.startsWith(QLatin1String("--"))) {
            Refuser(QStringLiteral("Option inconnue « %1 » (voir kesmar-base --help).").arg(x), 2);
        } else {
            fichiers << x;
        }
    }
    if (fichiers.size() != 1 && fichiers.size() != 2) malEcrite();

    auto bd = OuvrirFichier(fichiers[0]);
    if (fichiers.size() == 1) {
        // Les octets tels quels quand la sortie est un fichier ou un tube (BOM compris) ;
        // dans une chaîne (tests), décodés sans sauter le BOM.
        sortie.flush();
        // The stream's own buffer was emptied just above because the bytes written to the device
        // below bypass it.
        QIODevice *appareil = sortie.device();
        // One decoder serves the whole export: it keeps the start of a character cut between two
        // chunks.
        QStringDecoder decodeur(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom);
        EcrireExport(bd->base(), forme, filtre, [&](std::string_view morceau) {
            const auto taille = static_cast<qsizetype>(morceau.size());
            if (!appareil) sortie << decodeur.decode(QByteArrayView(morceau.data(), taille));
            else if (appareil->write(morceau.data(), taille) != taille)
                Refuser(QStringLiteral("La sortie standard n'a pas pu être écrite : %1.").arg(appareil->errorString()));
        });
        sortie.flush();
        return 0;
    }
    const QString &csv = fichiers[1];
    const std::int64_t n = ExporterDansFichier(bd->base(), forme, filtre, csv, false);
    sortie << QStringLiteral("%1 transactions écrites dans « %2 ».").arg(n).arg(csv) << Qt::endl;
    return 0;
}

}  // namespace kesmar::outil
