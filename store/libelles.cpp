// SPDX-License-Identifier: GPL-3.0-or-later
#include "libelles.h"

#include <QSet>

#include <array>
#include <vector>

namespace kesmar {

namespace {

// Une lettre pliée : minuscule, sans accent ; ligatures défaites. 0 : séparateur.
void plierCaractere(QChar c, QString &sortie) {
    const char16_t u = c.unicode();
    // The recursive call below relies on this test coming first: an ASCII base letter ends in this
    // branch, so the recursion goes one level deep. Adding 32 lowers a capital ('C' 67 becomes 'c'
    // 99); punctuation turns into a space that later splits words.
    if (u < 128) {
        if (u >= 'A' && u <= 'Z') sortie += QChar(u + 32);
        else if ((u >= 'a' && u <= 'z') || (u >= '0' && u <= '9')) sortie += c;
        else sortie += u' ';
        return;
    }
    // Ligatures are spelled out by hand because Unicode gives them no decomposition: without this,
    // "œuvre" would not match "OEUVRE".
    if (u == u'œ' || u == u'Œ') {
        sortie += QStringLiteral("oe");
        return;
    }
    if (u == u'æ' || u == u'Æ') {
        sortie += QStringLiteral("ae");
        return;
    }
    if (u == u'ß') {
        sortie += QStringLiteral("ss");
        return;
    }
    // A no-break space or a guillemet, for instance, becomes the plain space, the only separator
    // LireLibelle splits on.
    if (!c.isLetterOrNumber()) {
        sortie += u' ';
        return;
    }
    // A decomposition puts the base letter first and its accents after, so d[0] drops the accent:
    // 'É' gives 'E', which the call folds to 'e'. A letter without an ASCII base is only
    // lowercased.
    const QString d = c.decomposition();
    const QChar base = d.isEmpty() ? c : d[0];
    if (base.unicode() < 128) plierCaractere(base, sortie);
    else sortie += base.toLower();
}

// Un mot qui n'est pas celui d'un marchand : date, numéro de carte, référence, heure, montant.
bool estReference(const QString &mot) {
    int chiffres = 0;
    // The test looks for a small x, so the word must already be folded.
    bool queDesX = true;
    for (QChar c : mot) {
        if (c.isDigit()) ++chiffres;
        if (c != u'x') queDesX = false;
    }
    // « xxxxxxxx » : un numéro masqué.
    if (queDesX && mot.size() >= 3) return true;
    // One digit condemns a word only when it stands alone: "5", "12" and "4974xxxxxxxx2335" are
    // references, "bus7" is kept. An empty word would pass for one too (0 == 0), but the split
    // yields none.
    return chiffres >= 2 || chiffres == mot.size();
}

// Les mois, écrits en lettres dans les dates et les motifs (« SALAIRE MARS »).
const QSet<QString> &mois() {
    // Compared with folded words, so an entry written with an accent or a capital would never
    // match. Whole words only: "mars" leaves "marseille" alone.
    static const QSet<QString> m = {
        QStringLiteral("janvier"), QStringLiteral("janv"), QStringLiteral("fevrier"), QStringLiteral("fevr"),
        QStringLiteral("fev"), QStringLiteral("mars"), QStringLiteral("avril"), QStringLiteral("avr"),
        QStringLiteral("mai"), QStringLiteral("juin"), QStringLiteral("juillet"), QStringLiteral("juil"),
        QStringLiteral("aout"), QStringLiteral("septembre"), QStringLiteral("sept"), QStringLiteral("octobre"),
        QStringLiteral("oct"), QStringLiteral("novembre"), QStringLiteral("nov"), QStringLiteral("decembre"),
        QStringLiteral("dec"), QStringLiteral("janvier")};
    return m;
}

// Mots de liaison et mots de la forme des libellés SEPA (/MOTIF, /REF, MDT/…) : ils ne
// disent rien du marchand. Les formes de société (SA, SARL…) non plus.
const QSet<QString> &motsVides() {
    // Applied only after the prefix has been found. Some of these words ("du", "par", "votre")
    // also belong to prefixes: removed earlier, they would stop "paiement par carte" from being
    // recognised.
    static const QSet<QString> m = {
        QStringLiteral("de"),      QStringLiteral("du"),       QStringLiteral("des"),    QStringLiteral("le"),
        QStringLiteral("la"),      QStringLiteral("les"),      QStringLiteral("au"),     QStringLiteral("aux"),
        QStringLiteral("et"),      QStringLiteral("en"),       QStringLiteral("par"),    QStringLiteral("pour"),
        QStringLiteral("sur"),     QStringLiteral("votre"),    QStringLiteral("vos"),    QStringLiteral("notre"),
        QStringLiteral("faveur"),  QStringLiteral("ref"),      QStringLiteral("refs"),   QStringLiteral("motif"),
        QStringLiteral("mdt"),     QStringLiteral("rum"),      QStringLiteral("ics"),    QStringLiteral("id"),
        QStringLiteral("emetteur"), QStringLiteral("ech"),     QStringLiteral("echeance"), QStringLiteral("lib"),
        QStringLiteral("libelle"), QStringLiteral("nnf"),      QStringLiteral("bic"),    QStringLiteral("iban"),
        QStringLiteral("date"),    QStringLiteral("fr"),       QStringLiteral("sa"),     QStringLiteral("sas"),
        QStringLiteral("sarl"),    QStringLiteral("eurl"),     QStringLiteral("sasu"),   QStringLiteral("sepa"),
        QStringLiteral("recu"),    QStringLiteral("emis"),     QStringLiteral("no"),     QStringLiteral("num"),
        QStringLiteral("numero"),  QStringLiteral("www"),      QStringLiteral("com"),    QStringLiteral("ltd"),
        QStringLiteral("inst"),    QStringLiteral("instantane"), QStringLiteral("permanent"), QStringLiteral("dab"),
        QStringLiteral("gab"),     QStringLiteral("cb"),       QStringLiteral("carte"),  QStringLiteral("psc"),
        QStringLiteral("prlv"),    QStringLiteral("vir"),      QStringLiteral("chq"),    QStringLiteral("europeen")};
    return m;
}

// The words must be folded like the label's, and are matched in this order from its first kept
// word.
struct Prefixe {
    std::vector<QString> mots;
    GenreOperation genre;
};

// Les préfixes d'opération, les plus longs d'abord (le premier qui convient est pris).
const std::vector<Prefixe> &prefixes() {
    using G = GenreOperation;
    const auto p = [](std::initializer_list<const char *> mots, G g) {
        Prefixe x{{}, g};
        for (const char *m : mots) x.mots.push_back(QString::fromLatin1(m));
        return x;
    };
    // Built once, on the first call. Order counts between prefixes that begin alike: with
    // "retrait" before "retrait especes", the shorter one would win and leave "especes" among the
    // merchant's words.
    static const std::vector<Prefixe> liste = [&] {
        std::vector<Prefixe> l = {
            p({"facture", "carte", "du"}, G::Carte),   p({"facture", "carte"}, G::Carte),
            p({"facture", "cb"}, G::Carte),            p({"paiement", "par", "carte"}, G::Carte),
            p({"paiement", "carte"}, G::Carte),        p({"paiement", "cb"}, G::Carte),
            p({"paiement", "psc"}, G::Carte),          p({"achat", "cb"}, G::Carte),
            p({"achat", "carte"}, G::Carte),           p({"avoir", "carte"}, G::Carte),
            p({"avoir", "cb"}, G::Carte),              p({"carte"}, G::Carte),
            p({"cb"}, G::Carte),
            p({"prlv", "sepa"}, G::Prelevement),       p({"prelevement", "sepa"}, G::Prelevement),
            p({"prelevement", "europeen"}, G::Prelevement), p({"prelevement"}, G::Prelevement),
            p({"prelev"}, G::Prelevement),             p({"prlv"}, G::Prelevement),
            p({"vir", "sepa", "recu"}, G::Virement),   p({"vir", "sepa", "emis"}, G::Virement),
            p({"vir", "inst", "recu"}, G::Virement),   p({"vir", "inst", "emis"}, G::Virement),
            p({"vir", "sepa"}, G::Virement),           p({"vir", "inst"}, G::Virement),
            p({"vir", "recu"}, G::Virement),           p({"vir", "emis"}, G::Virement),
            p({"vir", "permanent"}, G::Virement),      p({"virement", "sepa", "recu"}, G::Virement),
            p({"virement", "sepa", "emis"}, G::Virement), p({"virement", "sepa"}, G::Virement),
            p({"virement", "en", "votre", "faveur"}, G::Virement), p({"virement", "recu"}, G::Virement),
            p({"virement", "emis"}, G::Virement),      p({"virement", "permanent"}, G::Virement),
            p({"virement", "instantane"}, G::Virement), p({"virement"}, G::Virement),
            p({"vir"}, G::Virement),                   p({"vrt"}, G::Virement),
            p({"remise", "de", "cheques"}, G::Cheque), p({"remise", "cheques"}, G::Cheque),
            p({"remise", "de", "cheque"}, G::Cheque),  p({"remise", "cheque"}, G::Cheque),
            p({"remise", "chq"}, G::Cheque),           p({"cheque", "emis"}, G::Cheque),
            p({"cheque"}, G::Cheque),                  p({"chq"}, G::Cheque),
            p({"retrait", "dab"}, G::Retrait),         p({"retrait", "gab"}, G::Retrait),
            p({"retrait", "carte"}, G::Retrait),       p({"retrait", "especes"}, G::Retrait),
            p({"retrait"}, G::Retrait),                p({"ret", "dab"}, G::Retrait),
        };
        return l;
    }();
    return liste;
}

}  // namespace

// These names also serve as learned keys, so a changed spelling would no longer match what was
// learned under the old one.
QString NomGenreOperation(GenreOperation g) {
    switch (g) {
    case GenreOperation::Carte: return QStringLiteral("carte");
    case GenreOperation::Prelevement: return QStringLiteral("prelevement");
    case GenreOperation::Virement: return QStringLiteral("virement");
    case GenreOperation::Cheque: return QStringLiteral("cheque");
    case GenreOperation::Retrait: return QStringLiteral("retrait");
    case GenreOperation::Inconnu: break;
    }
    return QStringLiteral("autre");
}

// Folds the label, drops references, takes the prefix off the front, then filters the rest.
// "PAIEMENT CB 1203 BOULANGERIE DU PORT" becomes paiement, cb, boulangerie, du, port; the prefix
// "paiement cb" gives Carte and debut = 2; "du" is dropped, and marchand() returns "boulangerie
// port".
LibelleLu LireLibelle(const QString &details) {
    QString plie;
    plie.reserve(details.size() + 8);
    for (QChar c : details) plierCaractere(c, plie);
    // Les mots, sauf les références : un préfixe coupé par une date (« CB*1203 CARREFOUR »)
    // reste reconnu.
    std::vector<QString> mots;
    for (const QStringView m : QStringView(plie).split(u' ', Qt::SkipEmptyParts)) {
        const QString mot = m.toString();
        if (!estReference(mot)) mots.push_back(mot);
    }
    LibelleLu lu;
    std::size_t debut = 0;
    for (const Prefixe &p : prefixes()) {
        // Keeps mots[k] within bounds below. Equal sizes are allowed: the label "CB" alone gives
        // Carte and no merchant word.
        if (p.mots.size() > mots.size()) continue;
        bool ok = true;
        for (std::size_t k = 0; k < p.mots.size() && ok; ++k) ok = mots[k] == p.mots[k];
        if (!ok) continue;
        lu.genre = p.genre;
        debut = p.mots.size();
        break;
    }
    for (std::size_t k = debut; k < mots.size(); ++k) {
        const QString &m = mots[k];
        // « CARTE 4974… » plus loin dans le libellé : la carte, pas le marchand.
        if (m == QLatin1String("carte") || m == QLatin1String("cb")) {
            // The prefix has priority: a withdrawal that mentions its card further on stays
            // Retrait, while "BOULANGERIE CB", which matches no prefix, becomes Carte.
            if (lu.genre == GenreOperation::Inconnu) lu.genre = GenreOperation::Carte;
            continue;
        }
        // Single letters are mostly what an apostrophe leaves behind: "L'ATELIER" is split into
        // "l" and "atelier", and only the second is kept. If nothing survives, as with "VIREMENT
        // MARS", the genre is still returned with an empty list.
        if (m.size() < 2 || motsVides().contains(m) || mois().contains(m)) continue;
        lu.mots << m;
    }
    return lu;
}

}  // namespace kesmar
