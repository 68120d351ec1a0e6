// SPDX-License-Identifier: GPL-3.0-or-later
// QIF : aucune bibliothèque maintenue ne le lit, d'où ce petit lecteur. Seules les sections
// bancaires (!Type:Bank, !Type:CCard, !Type:Cash) sont lues ; les autres sont sautées.
#include "lecteurs.h"
#include "textes.h"

namespace kesmar::releves {

namespace {

// Turns the bytes of a QIF file into a Releve in two passes. The first walks the lines, follows
// which section is open and gathers each record as raw text until its « ^ ». The second converts
// those records into Ligne entries, once the date order and decimal mark have been settled from
// the options or from all the records together. A fault in the file's structure throws
// ErreurReleve, while a record whose date or amount can't be used is kept with its reason in
// refus.
struct Brute {
    int numero = 0;
    QString date, montant, beneficiaire, memo, numeroCheque;
};

// Blank pieces are skipped before joining, so a payee « ACME » with an empty memo gives « ACME »,
// without a dangling separator.
QString joindre(const QStringList &morceaux) {
    QStringList r;
    for (const QString &m : morceaux)
        if (!m.trimmed().isEmpty()) r << m.trimmed();
    return r.join(QStringLiteral(" - "));
}

}  // namespace

Releve LireQif(const QByteArray &octets, const Options &options) {
    Releve r;
    r.format = Format::Qif;
    const QString texte = DecoderTexte(octets, options.encodage, &r.encodage);
    const QStringList lignes = texte.split(u'\n');
    std::vector<Brute> brutes;
    // bancaire follows the current section; the other two stay true once set and choose between
    // the two errors raised after the loop.
    bool bancaire = false, sectionVue = false, vuBancaire = false;
    Brute courante;
    bool enCours = false;
    for (qsizetype i = 0; i < lignes.size(); ++i) {
        const int numero = static_cast<int>(i + 1);
        QString l = lignes[i];
        // Splitting on « \n » leaves the « \r » of a CRLF ending on the line.
        if (l.endsWith(u'\r')) l.chop(1);
        if (l.size() > kLigneMax)
            throw ErreurReleve(QStringLiteral("ligne trop longue (plus de %1 caractères)").arg(kLigneMax), numero);
        // Past this point the line has at least one character, which l[0] relies on.
        if (l.trimmed().isEmpty()) continue;
        if (l.startsWith(u'!')) {
            const QString entete = l.trimmed().toLower();
            sectionVue = true;
            if (entete.startsWith(QLatin1String("!type:"))) {
                const QString genre = entete.mid(6).trimmed();
                bancaire = genre == QLatin1String("bank") || genre == QLatin1String("ccard") ||
                           genre == QLatin1String("cash");
                vuBancaire = vuBancaire || bancaire;
            } else if (entete.startsWith(QLatin1String("!account")) || entete.startsWith(QLatin1String("!option")) ||
                       entete.startsWith(QLatin1String("!clear"))) {
                bancaire = false;  // un bloc de description de compte suit
            } else {
                throw ErreurReleve(QStringLiteral("en-tête QIF inconnu « %1 »").arg(l.trimmed().left(40)), numero);
            }
            enCours = false;
            continue;
        }
        if (!sectionVue) throw ErreurReleve(QStringLiteral("ce n'est pas un fichier QIF (il doit commencer par « !Type: »)"), numero);
        // Also skips the « ^ » of other sections, so their records never reach brutes.
        if (!bancaire) continue;
        const QChar code = l[0].toUpper();
        const QString valeur = l.mid(1);
        if (!enCours) {
            courante = Brute{};
            // The record takes the number of its first line, not that of its « ^ ».
            courante.numero = numero;
            enCours = true;
        }
        switch (code.unicode()) {
        case u'D': courante.date = valeur.trimmed(); break;
        case u'T': courante.montant = valeur.trimmed(); break;
        case u'U':
            // U only fills a gap and T always overwrites, so T wins whichever comes first.
            if (courante.montant.isEmpty()) courante.montant = valeur.trimmed();
            break;
        case u'P': courante.beneficiaire = valeur; break;
        case u'M': courante.memo = valeur; break;
        case u'N': courante.numeroCheque = valeur.trimmed(); break;
        case u'^':
            brutes.push_back(courante);
            enCours = false;
            break;
        default: break;  // L catégorie, C pointage, A adresse, S/E/$ ventilation : sans objet ici
        }
    }
    // The last record may lack its « ^ »; it is kept only if it has a date or an amount.
    if (enCours && (!courante.date.isEmpty() || !courante.montant.isEmpty())) brutes.push_back(courante);
    // Reached without a section only when every line was blank, since the loop throws on the first
    // other line.
    if (!sectionVue) throw ErreurReleve(QStringLiteral("ce n'est pas un fichier QIF (il doit commencer par « !Type: »)"));
    if (!vuBancaire)
        throw ErreurReleve(QStringLiteral("ce fichier QIF n'a pas de section bancaire (!Type:Bank ou !Type:CCard)"));

    // L'ordre des dates et la marque décimale se devinent sur tout le fichier.
    QStringList dates, montants;
    bool apostrophe = false;
    for (const Brute &b : brutes) {
        // Apostrophe dates have a fixed order, so they stay out of the sample used for guessing.
        if (b.date.contains(u'\'')) apostrophe = true;
        else dates << b.date;
        montants << b.montant;
    }
    Options o = options;
    if (o.ordreDate == OrdreDate::Inconnu) {
        o.ordreDate = DevinerOrdre(dates);
        // La forme « 10/ 5'20 » de Quicken met le mois en tête.
        if (o.ordreDate == OrdreDate::Inconnu && apostrophe) o.ordreDate = OrdreDate::MoisJourAnnee;
        bool courtes = false;
        // One date that doesn't read year first is enough to need the user's choice; if all of
        // them do, the unknown order is harmless.
        for (const QString &d : dates) courtes = courtes || !LireDate(d, OrdreDate::AnneeMoisJour);
        if (o.ordreDate == OrdreDate::Inconnu && courtes) r.aChoisir << QStringLiteral("date");
    }
    if (o.decimale.isNull()) {
        o.decimale = DevinerDecimale(montants);
        if (o.decimale.isNull()) r.aChoisir << QStringLiteral("decimale");
    }
    // Hands back the order and mark actually used, guesses included.
    r.options = o;
    for (const Brute &b : brutes) {
        Ligne l;
        l.numero = b.numero;
        l.details = joindre({b.beneficiaire, b.memo});
        if (l.details.isEmpty()) l.details = b.numeroCheque;
        // La forme à apostrophe est toujours mois en tête, quel que soit l'ordre des autres.
        const OrdreDate ordre = b.date.contains(u'\'') ? OrdreDate::MoisJourAnnee : o.ordreDate;
        // With the order still unknown, year-first dates are read all the same and only the others
        // are refused.
        const auto date = LireDate(b.date, ordre == OrdreDate::Inconnu ? OrdreDate::AnneeMoisJour : ordre);
        const auto montant = o.decimale.isNull() ? std::nullopt : LireMontantReleve(b.montant, o.decimale);
        if (date) l.date = *date;
        if (montant) l.montant = *montant;
        // Only the first obstacle is reported: date, then amount, then zero amount.
        if (!date) l.refus = r.aChoisir.contains(QStringLiteral("date")) ? QStringLiteral("ordre de la date à choisir") : kRefusDate;
        else if (!montant) l.refus = o.decimale.isNull() ? QStringLiteral("marque décimale à choisir") : kRefusMontant;
        else if (*montant == 0) l.refus = kRefusMontantNul;
        r.lignes.push_back(std::move(l));
    }
    return r;
}

}  // namespace kesmar::releves
