// SPDX-License-Identifier: GPL-3.0-or-later
#include "outil.h"

#include <QFileInfo>

#include <charconv>

namespace kesmar::outil {

// Opens a data file for the commands, turning failure into a Refus, and writes amounts as text.
std::unique_ptr<ModBD> OuvrirFichier(const QString &chemin) {
    if (!QFileInfo(chemin).isFile()) Refuser(QStringLiteral("Le fichier « %1 » n'existe pas.").arg(chemin));
    auto bd = std::make_unique<ModBD>(chemin);
    if (!bd->OuvrirBase())
        Refuser(QStringLiteral("Le fichier « %1 » ne peut pas être ouvert : %2.")
                    .arg(chemin, bd->derniereErreur.section(QStringLiteral("-->"), 1)));
    return bd;
}

QString TexteExact(double valeur) {
    char tampon[64];
    const auto r = std::to_chars(tampon, tampon + sizeof tampon, valeur);
    // to_chars adds no terminating zero, so the length comes from r.ptr; the shortest form, such
    // as 0.1, fits in 64 characters.
    return QString::fromLatin1(tampon, static_cast<qsizetype>(r.ptr - tampon));
}

}  // namespace kesmar::outil
