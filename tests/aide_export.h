// SPDX-License-Identifier: GPL-3.0-or-later
// Le petit fichier des tests de l'export, et un lecteur des deux formes de CSV.
#pragma once

#include "aide_tests.h"
#include "regles.h"

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QStringList>

namespace kesmar::test {

// Le contenu d'un fichier (vide s'il ne se lit pas) ; l'écrire en entier.
inline QByteArray lire(const QString &chemin) {
    QFile f(chemin);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

inline bool ecrire(const QString &chemin, const QByteArray &octets) {
    QFile f(chemin);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(octets) == octets.size();
}

// Douze transactions qui couvrent ce qu'un export doit savoir écrire : accents, « ; », « , »,
// guillemet, tabulation et saut de ligne dans les détails, détails qui ressemblent à une formule, montant Null, type
// inconnu, compte disparu (9), date Null et date invalide, UTF-8 abîmé, montants à 15 chiffres.
inline void RemplirExemple(const FichierTest &f) {
    f.compte(1, QStringLiteral("Compte chèques"));
    f.compte(2, QStringLiteral("Épargne; «joint»"));
    f.categorie(3, QStringLiteral("Loisirs \"sorties\""));
    f.categorie(5, QStringLiteral("Épicerie"));
    f.transaction(QStringLiteral("2024-01-15"), kDepot, 559.03, 1, 0, QStringLiteral("Salaire de janvier, prime"));
    f.transaction(QStringLiteral("2024-02-01"), kRetrait, 87.35, 1, 5, QStringLiteral("Marché; fruits \"bio\"\r\nlégumes"));
    f.transaction(QStringLiteral("2024-02-03"), kRetrait, 12.5, 2, 3, QStringLiteral("=SOMME(A1:A9)"));
    f.transaction(QStringLiteral("2024-03-01"), kDepot, 1, 1, 0, QStringLiteral("Montant inconnu"));
    f.transaction(QStringLiteral("2023-12-31"), kRetrait, 40, 9, 0, QStringLiteral("-retrait d'un compte fermé"));
    f.transaction(QStringLiteral("2000-01-01"), kDepot, 10, 1, 0, QStringLiteral("+prime"));
    f.transaction(QStringLiteral("2024-13-45"), kRetrait, 0.1 + 0.2, 2, 0, QStringLiteral("@note\tà voir"));
    f.transaction(QStringLiteral("2024-04-01"), QStringLiteral("Virement"), 100, 1, 0, QStringLiteral("\tTabulé"));
    f.transaction(QStringLiteral("2024-05-01"), kDepot, 1.0e-7, 1, 0, QString());
    f.transaction(QStringLiteral("2022-06-30"), kDepot, -45, 2, 0, QStringLiteral("Métro\nautobus, ligne 2"));
    f.transaction(QStringLiteral("2024-06-01"), kDepot, 1234567.891, 2, 3, QStringLiteral("\rRetour chariot"));
    f.transaction(QStringLiteral("2024-06-02"), kRetrait, 3, 1, 0, QString());
    f.sql(QStringLiteral("UPDATE Transactions SET MontantTransaction = NULL WHERE IndexTransaction = 4;"
                         "UPDATE Transactions SET DateTransaction = NULL WHERE IndexTransaction = 6;"
                         "UPDATE Transactions SET DetailsTransaction = NULL WHERE IndexTransaction = 9;"
                         "UPDATE Transactions SET DetailsTransaction = CAST(X'41C328' AS TEXT) WHERE IndexTransaction = 12;"));
}

// Lecteur CSV (RFC 4180, séparateurs au choix) : champs entre guillemets (doublés dedans),
// lignes finies par CRLF. Faux si le texte est mal formé. Plusieurs séparateurs : comme le
// dialogue d'import de LibreOffice, qui coche d'emblée tabulation, virgule et « ; ».
inline bool LireCsv(const QString &texte, const QString &separateurs, QList<QStringList> &lignes) {
    QStringList ligne;
    QString champ;
    bool entre = false;
    for (qsizetype i = 0; i < texte.size(); ++i) {
        const QChar c = texte[i];
        if (entre) {
            if (c != u'"') champ += c;
            else if (i + 1 < texte.size() && texte[i + 1] == u'"') {
                champ += u'"';
                ++i;
            } else entre = false;
        } else if (c == u'"') {
            if (!champ.isEmpty()) return false;
            entre = true;
        } else if (separateurs.contains(c)) {
            ligne << champ;
            champ.clear();
        } else if (c == u'\r' && i + 1 < texte.size() && texte[i + 1] == u'\n') {
            ligne << champ;
            lignes << ligne;
            ligne.clear();
            champ.clear();
            ++i;
        } else if (c == u'\r' || c == u'\n') {
            return false;  // saut de ligne nu hors des guillemets
        } else {
            champ += c;
        }
    }
    return !entre && champ.isEmpty() && ligne.isEmpty();
}

inline bool LireCsv(const QString &texte, QChar separateur, QList<QStringList> &lignes) {
    return LireCsv(texte, QString(separateur), lignes);
}

// « -559,03 » → -5590300 dix-millièmes ; faux si ce n'est pas un tel nombre.
inline bool LireDixMilliemes(const QString &texte, std::int64_t &v) {
    const QStringList parties = texte.split(u',');
    if (texte.isEmpty() || parties.size() > 2 || (parties.size() == 2 && parties[1].size() > 4)) return false;
    bool ok = false;
    const qlonglong entiere = parties[0].toLongLong(&ok);
    if (!ok) return false;
    qlonglong fraction = 0;
    if (parties.size() == 2) {
        fraction = parties[1].leftJustified(4, u'0').toLongLong(&ok);
        if (!ok || parties[1].startsWith(u'-') || parties[1].startsWith(u'+')) return false;
    }
    const bool negatif = parties[0].startsWith(u'-');
    v = entiere * 10000 + (negatif ? -fraction : fraction);
    return true;
}

}  // namespace kesmar::test
