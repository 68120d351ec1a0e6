// SPDX-License-Identifier: GPL-3.0-or-later
#include "montants.h"

#include "regles.h"

namespace kesmar {

namespace {

const QChar kEspaceFine = QChar(0x202F);
const QString kDollar = QStringLiteral("\u00a0$");

QString groupe(std::uint64_t entier) {
    QString chiffres = QString::number(entier);
    for (qsizetype i = chiffres.size() - 3; i > 0; i -= 3) chiffres.insert(i, kEspaceFine);
    return chiffres;
}

}  // namespace

QString TexteMontant(std::int64_t dixMilliemes, bool signePlus) {
    const bool negatif = dixMilliemes < 0;
    // En non signé : la valeur la plus négative n'a pas d'opposé signé.
    const std::uint64_t absolu =
        negatif ? (0 - static_cast<std::uint64_t>(dixMilliemes)) : static_cast<std::uint64_t>(dixMilliemes);
    // Les centimes, arrondis comme le sont les dix-millièmes : à égalité vers le pair.
    std::uint64_t centimes = absolu / 100;
    const std::uint64_t reste = absolu % 100;
    if (reste > 50 || (reste == 50 && centimes % 2 == 1)) ++centimes;
    // « -0,00 $ » ne se dit pas : un reste arrondi à zéro n'a pas de signe.
    const QString signe = centimes == 0 ? QString()
                          : negatif   ? QStringLiteral("-")
                          : signePlus ? QStringLiteral("+")
                                      : QString();
    return signe + groupe(centimes / 100) + u',' + QStringLiteral("%1").arg(centimes % 100, 2, 10, QChar(u'0')) +
           kDollar;
}

QString TexteMontant(double montant, bool signePlus) {
    const Monnaie m = VersMonnaie(montant);
    if (!m.valide) return (signePlus && montant > 0 ? QStringLiteral("+") : QString()) + TexteNombre(montant) + kDollar;
    return TexteMontant(m.dixMilliemes, signePlus);
}

}  // namespace kesmar
