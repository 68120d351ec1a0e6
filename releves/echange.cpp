// SPDX-License-Identifier: GPL-3.0-or-later
#include "echange.h"

#include <QDate>
#include <QList>

#include <limits>

namespace kesmar::releves {

namespace {

// Writes a statement, a read error or a set of options as tab-separated text and reads them back
// with strict checks. Text fields are escaped on the way out, so a raw tab or newline in a reply
// is structure, and the decoder can cut lines and fields before it unescapes anything. A reply
// opens with this exact line and closes with a FIN record that repeats the number of LIGNE
// records, which exposes a cut or altered reply. Options have their own small syntax and travel as
// one escaped field inside the reply. Bad form leaves as ReponseIllisible, while a well-formed
// ERREUR record comes out as ErreurReleve.
constexpr char kEntete[] = "KESMAR-RELEVE 1";

// Works on UTF-8 bytes: the four escaped characters are ASCII, so they cannot appear inside a
// multibyte character. Doubling the backslash keeps the result reversible: a real tab becomes a
// backslash and t, while a typed backslash followed by t becomes two backslashes and t.
QByteArray echapper(const QString &t) {
    QByteArray o;
    const QByteArray u = t.toUtf8();
    o.reserve(u.size());
    for (char c : u) {
        switch (c) {
        case '\\': o += "\\\\"; break;
        case '\t': o += "\\t"; break;
        case '\n': o += "\\n"; break;
        case '\r': o += "\\r"; break;
        default: o += c;
        }
    }
    return o;
}

QString rendre(QByteArrayView champ) {
    QByteArray o;
    o.reserve(champ.size());
    for (qsizetype i = 0; i < champ.size(); ++i) {
        const char c = champ[i];
        if (c != '\\') {
            o += c;
            continue;
        }
        // Steps onto the character after the backslash; a field that ends on a lone backslash was
        // cut and is refused.
        if (++i >= champ.size()) throw ReponseIllisible(QStringLiteral("échappement coupé"));
        switch (champ[i]) {
        case '\\': o += '\\'; break;
        case 't': o += '\t'; break;
        case 'n': o += '\n'; break;
        case 'r': o += '\r'; break;
        default: throw ReponseIllisible(QStringLiteral("échappement inconnu"));
        }
    }
    QString t = QString::fromUtf8(o);
    // fromUtf8 replaces invalid bytes instead of failing, so encoding the text again and comparing
    // is what reveals them.
    if (t.toUtf8() != o) throw ReponseIllisible(QStringLiteral("texte qui n'est pas de l'UTF-8"));
    return t;
}

// Joins the fields as they are; callers must pass text through echapper first, or a tab in it
// would shift the following fields.
QByteArray ligne(std::initializer_list<QByteArray> champs) {
    QByteArray l;
    bool premier = true;
    for (const QByteArray &c : champs) {
        if (!premier) l += '\t';
        l += c;
        premier = false;
    }
    return l + '\n';
}

QByteArray nombre(std::int64_t n) { return QByteArray::number(static_cast<qlonglong>(n)); }

std::int64_t lireEntier(const QString &t, std::int64_t min, std::int64_t max) {
    bool ok = false;
    const qlonglong n = t.toLongLong(&ok);
    // Comparing with the number printed back admits one spelling per value: "007", "+5" and " 5"
    // parse as numbers but are refused. Overflow is caught by ok.
    if (!ok || t != QString::number(n) || n < min || n > max) throw ReponseIllisible(QStringLiteral("nombre faux « %1 »").arg(t.left(30)));
    return n;
}

void exigerDate(const QString &d) {
    // An empty date is accepted here; whether a date may be missing is decided by the caller.
    if (d.isEmpty()) return;
    // The length and dash tests fix the shape, and QDate rejects days that do not exist, such as
    // 2024-02-30.
    if (d.size() != 10 || d[4] != u'-' || d[7] != u'-' || !QDate::fromString(d, QStringLiteral("yyyy-MM-dd")).isValid())
        throw ReponseIllisible(QStringLiteral("date fausse « %1 »").arg(d.left(30)));
}

// Applied to both signs. It lies far below the 64-bit limit (about 9.2e18), so negating an
// accepted amount or adding a few dozen of them cannot overflow.
constexpr std::int64_t kMontantMax = 100000000000000000LL;  // 1e13 en dix-millièmes

}  // namespace

QString NomOrdre(OrdreDate o) {
    switch (o) {
    case OrdreDate::AnneeMoisJour: return QStringLiteral("amj");
    case OrdreDate::JourMoisAnnee: return QStringLiteral("jma");
    case OrdreDate::MoisJourAnnee: return QStringLiteral("mja");
    // Gives the empty name, which OrdreNomme reads back as Inconnu. A new order needs a name in
    // both functions to survive the round trip.
    case OrdreDate::Inconnu: break;
    }
    return QString();
}

std::optional<OrdreDate> OrdreNomme(const QString &nom) {
    if (nom == QLatin1String("amj")) return OrdreDate::AnneeMoisJour;
    if (nom == QLatin1String("jma")) return OrdreDate::JourMoisAnnee;
    if (nom == QLatin1String("mja")) return OrdreDate::MoisJourAnnee;
    if (nom.isEmpty()) return OrdreDate::Inconnu;
    // Separates a name that is not recognised from an empty one, so that DecoderOptions can refuse
    // the first and accept the second.
    return std::nullopt;
}

// Writes the format and then the settings that were chosen; absent ones keep their defaults on
// decoding. Semicolon-separated columns could give
// "separateur=;|entete=1|date=0|montant=3|details=1,2" after the format. Values are not escaped at
// this level, so none may contain '|'.
QString EncoderOptions(const Options &o) {
    QStringList p;
    p << QStringLiteral("format=") + NomFormat(o.format);
    if (!o.encodage.isEmpty()) p << QStringLiteral("encodage=") + o.encodage;
    if (o.ordreDate != OrdreDate::Inconnu) p << QStringLiteral("ordre=") + NomOrdre(o.ordreDate);
    if (!o.decimale.isNull()) p << QStringLiteral("decimale=") + o.decimale;
    if (!o.separateur.isNull()) p << (o.separateur == u'\t' ? QStringLiteral("separateur=tab") : QStringLiteral("separateur=") + o.separateur);
    // A negative value means that the header is still to be guessed and is left out; 0 and 1 are
    // both decisions and are written.
    if (o.entete >= 0) p << QStringLiteral("entete=%1").arg(o.entete);
    if (o.colonneDate >= 0) p << QStringLiteral("date=%1").arg(o.colonneDate);
    if (o.colonneMontant >= 0) p << QStringLiteral("montant=%1").arg(o.colonneMontant);
    if (o.colonneDebit >= 0) p << QStringLiteral("debit=%1").arg(o.colonneDebit);
    if (o.colonneCredit >= 0) p << QStringLiteral("credit=%1").arg(o.colonneCredit);
    if (!o.colonnesDetails.isEmpty()) {
        QStringList c;
        for (int d : o.colonnesDetails) c << QString::number(d);
        p << QStringLiteral("details=") + c.join(u',');
    }
    return p.join(u'|');
}

Options DecoderOptions(const QString &texte) {
    Options o;
    if (texte.isEmpty()) return o;
    auto colonne = [](const QString &v) { return static_cast<int>(lireEntier(v, 0, 9999)); };
    for (const QString &p : texte.split(u'|')) {
        const qsizetype egal = p.indexOf(u'=');
        // Covers a missing '=' (-1) and an empty key (0). A trailing '|' also ends up here,
        // because split returns an empty last piece.
        if (egal <= 0) throw ReponseIllisible(QStringLiteral("réglage mal formé « %1 »").arg(p.left(30)));
        const QString cle = p.left(egal), v = p.mid(egal + 1);
        if (cle == QLatin1String("format")) {
            const auto f = FormatNomme(v);
            if (!f) throw ReponseIllisible(QStringLiteral("format inconnu"));
            o.format = *f;
        } else if (cle == QLatin1String("encodage")) {
            o.encodage = v;
        } else if (cle == QLatin1String("ordre")) {
            const auto ordre = OrdreNomme(v);
            if (!ordre) throw ReponseIllisible(QStringLiteral("ordre des dates inconnu"));
            o.ordreDate = *ordre;
        } else if (cle == QLatin1String("decimale")) {
            if (v != QLatin1String(",") && v != QLatin1String(".")) throw ReponseIllisible(QStringLiteral("décimale fausse"));
            o.decimale = v[0];
        } else if (cle == QLatin1String("separateur")) {
            if (v == QLatin1String("tab")) o.separateur = u'\t';
            else if (v == QLatin1String(";") || v == QLatin1String(",")) o.separateur = v[0];
            else throw ReponseIllisible(QStringLiteral("séparateur faux"));
        } else if (cle == QLatin1String("entete")) {
            o.entete = static_cast<int>(lireEntier(v, 0, 1));
        } else if (cle == QLatin1String("date")) {
            o.colonneDate = colonne(v);
        } else if (cle == QLatin1String("montant")) {
            o.colonneMontant = colonne(v);
        } else if (cle == QLatin1String("debit")) {
            o.colonneDebit = colonne(v);
        } else if (cle == QLatin1String("credit")) {
            o.colonneCredit = colonne(v);
        } else if (cle == QLatin1String("details")) {
            // An empty list is refused, since split yields one empty piece that is not a number;
            // the encoder omits the key in that case. Repeating this key adds columns, whereas
            // repeating another key replaces its value.
            for (const QString &c : v.split(u',')) o.colonnesDetails << colonne(c);
        } else {
            throw ReponseIllisible(QStringLiteral("réglage inconnu « %1 »").arg(cle.left(30)));
        }
    }
    return o;
}

QByteArray EncoderReleve(const Releve &r) {
    QByteArray o = QByteArray(kEntete) + '\n';
    o += ligne({"FORMAT", echapper(NomFormat(r.format)), echapper(r.encodage)});
    o += ligne({"OPTIONS", echapper(EncoderOptions(r.options))});
    // Left out when empty: splitting an empty field on arrival would give a list holding one empty
    // choice.
    if (!r.aChoisir.isEmpty()) o += ligne({"CHOISIR", echapper(r.aChoisir.join(u','))});
    o += ligne({"COLONNES", nombre(r.nbColonnes)});
    auto champs = [](const char *etiquette, const QStringList &l) {
        QByteArray x = etiquette;
        for (const QString &c : l) x += '\t' + echapper(c);
        return x + '\n';
    };
    if (!r.entete.isEmpty()) o += champs("ENTETE", r.entete);
    for (const QStringList &e : r.exemples) o += champs("EXEMPLE", e);
    // A missing balance is written "-", which no number can produce, so it stays distinct from a
    // balance of zero.
    for (const CompteBanque &c : r.comptes)
        o += ligne({"COMPTE", echapper(c.id), echapper(c.libelle), c.solde ? nombre(*c.solde) : QByteArray("-"),
                    echapper(c.dateSolde)});
    for (const Ligne &l : r.lignes)
        o += ligne({"LIGNE", nombre(l.numero), echapper(l.date), nombre(l.montant), l.correction ? "1" : "0",
                    echapper(l.idBanque), echapper(l.compteBanque), echapper(l.details), echapper(l.refus)});
    o += ligne({"FIN", nombre(static_cast<std::int64_t>(r.lignes.size()))});
    return o;
}

// Carries no FORMAT record, and its FIN count is 0 because no LIGNE record precedes it.
QByteArray EncoderErreur(const ErreurReleve &e) {
    QByteArray o = QByteArray(kEntete) + '\n';
    o += ligne({"ERREUR", nombre(e.ligne()), echapper(e.phrase())});
    o += ligne({"FIN", "0"});
    return o;
}

// Builds the statement record by record and returns it only once FIN has been seen and checked; a
// failure on the way discards what was read.
Releve DecoderReponse(const QByteArray &reponse) {
    if (!reponse.endsWith('\n')) throw ReponseIllisible(QStringLiteral("réponse tronquée"));
    // The last newline is removed first, otherwise split would add an empty record after FIN and
    // the reply would be refused.
    const QList<QByteArray> lignes = reponse.left(reponse.size() - 1).split('\n');
    if (lignes.isEmpty() || lignes[0] != kEntete) throw ReponseIllisible(QStringLiteral("en-tête absent"));
    Releve r;
    bool fin = false, format = false;
    std::optional<ErreurReleve> erreur;
    for (qsizetype i = 1; i < lignes.size(); ++i) {
        if (fin) throw ReponseIllisible(QStringLiteral("texte après la fin"));
        // The split comes before unescaping, so a tab that belongs to a text cannot be taken for a
        // field boundary.
        const QList<QByteArray> brut = lignes[i].split('\t');
        QStringList c;
        for (qsizetype k = 1; k < brut.size(); ++k) c << rendre(brut[k]);
        const QByteArray &etiquette = brut[0];
        auto exiger = [&](qsizetype n) {
            // The count must be exact: an extra field is refused as firmly as a missing one.
            if (c.size() != n) throw ReponseIllisible(QStringLiteral("nombre de champs faux (%1)").arg(QString::fromLatin1(etiquette.left(20))));
        };
        if (etiquette == "FORMAT") {
            exiger(2);
            const auto f = FormatNomme(c[0]);
            if (!f) throw ReponseIllisible(QStringLiteral("format inconnu"));
            r.format = *f;
            r.encodage = c[1];
            format = true;
        } else if (etiquette == "OPTIONS") {
            exiger(1);
            r.options = DecoderOptions(c[0]);
        } else if (etiquette == "CHOISIR") {
            exiger(1);
            r.aChoisir = c[0].split(u',');
        } else if (etiquette == "COLONNES") {
            exiger(1);
            r.nbColonnes = static_cast<int>(lireEntier(c[0], 0, 1000000));
        } else if (etiquette == "ENTETE") {
            r.entete = c;
        } else if (etiquette == "EXEMPLE") {
            r.exemples.push_back(c);
        } else if (etiquette == "COMPTE") {
            exiger(4);
            CompteBanque cb;
            cb.id = c[0];
            cb.libelle = c[1];
            if (c[2] != QLatin1String("-")) cb.solde = lireEntier(c[2], -kMontantMax, kMontantMax);
            exigerDate(c[3]);
            cb.dateSolde = c[3];
            r.comptes.push_back(cb);
        } else if (etiquette == "LIGNE") {
            exiger(8);
            Ligne l;
            l.numero = static_cast<int>(lireEntier(c[0], 0, std::numeric_limits<int>::max()));
            exigerDate(c[1]);
            l.date = c[1];
            l.montant = lireEntier(c[2], -kMontantMax, kMontantMax);
            l.correction = lireEntier(c[3], 0, 1) == 1;
            l.idBanque = c[4];
            l.compteBanque = c[5];
            l.details = c[6];
            l.refus = c[7];
            // Une ligne sans refus doit avoir une date et un montant non nul.
            if (l.refus.isEmpty() && (l.date.isEmpty() || l.montant == 0))
                throw ReponseIllisible(QStringLiteral("ligne acceptée sans date ou sans montant"));
            r.lignes.push_back(std::move(l));
        } else if (etiquette == "ERREUR") {
            exiger(2);
            // Kept aside rather than thrown at once, so that an error reply cut before FIN counts
            // as unreadable.
            erreur.emplace(c[1], static_cast<int>(lireEntier(c[0], 0, std::numeric_limits<int>::max())));
        } else if (etiquette == "FIN") {
            exiger(1);
            // Counts LIGNE records only: three of them followed by a FIN of 2 are refused.
            if (lireEntier(c[0], 0, std::numeric_limits<std::int64_t>::max()) != static_cast<std::int64_t>(r.lignes.size()))
                throw ReponseIllisible(QStringLiteral("nombre de lignes faux"));
            fin = true;
        } else {
            throw ReponseIllisible(QStringLiteral("étiquette inconnue"));
        }
    }
    if (!fin) throw ReponseIllisible(QStringLiteral("réponse tronquée"));
    // Must come before the format test, since an error reply has no FORMAT record and would
    // otherwise be reported as malformed.
    if (erreur) throw *erreur;
    if (!format) throw ReponseIllisible(QStringLiteral("format absent"));
    return r;
}

}  // namespace kesmar::releves
