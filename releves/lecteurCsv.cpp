// SPDX-License-Identifier: GPL-3.0-or-later
// CSV tel que les banques l'écrivent : séparateur deviné (; , tabulation), lignes d'avant
// l'en-tête sautées, en-tête facultatif, colonnes reconnues par leur nom ou leur contenu.
// Le découpage des champs (guillemets, sauts de ligne dans un champ) est fait par libcsv.
#include "lecteurs.h"
#include "textes.h"

#include <csv.h>

#include <algorithm>
#include <map>

namespace kesmar::releves {

namespace {

// Turns the bytes of a CSV statement into a Releve. LireCsv decodes the text, settles the
// separator, then feeds libcsv, whose callbacks finChamp and finLigne gather records in a Decoupe.
// The width of the table is then fixed, the header and columns are found, the date order and
// decimal mark are guessed, and each data record becomes a Ligne. Guesses fill in only what the
// caller's options leave open, and what stays undecided is listed in aChoisir. A fault in the
// table as a whole throws ErreurReleve; an unreadable date or amount only marks its own row
// through refus.
struct LigneCsv {
    int numero = 0;
    QStringList champs;
    qsizetype nbLus = 0;  // champs écrits dans le fichier, vides de fin compris
};

// State shared by the two libcsv callbacks, which receive it as their void pointer. champs and
// vide start afresh with each record, while lignes grows over the whole file.
struct Decoupe {
    std::vector<LigneCsv> lignes;
    QByteArray champ;
    QStringList champs;
    int debut = 0;     // ligne où commence l'enregistrement en cours
    int courante = 0;  // ligne physique lue
    bool vide = true;
};

void finChamp(void *s, size_t n, void *d) {
    auto *c = static_cast<Decoupe *>(d);
    if (c->vide) {
        c->debut = c->courante;
        c->vide = false;
    }
    c->champs << QString::fromUtf8(static_cast<const char *>(s), static_cast<qsizetype>(n));
}

void finLigne(int, void *d) {
    auto *c = static_cast<Decoupe *>(d);
    if (c->vide) c->debut = c->courante;
    bool toutVide = true;
    for (const QString &f : c->champs) toutVide = toutVide && f.trimmed().isEmpty();
    // A record such as « ;;; » is dropped here, so it weighs neither in the vote on the number of
    // columns nor in the data.
    if (!toutVide) c->lignes.push_back({c->debut, c->champs, c->champs.size()});
    c->champs.clear();
    c->vide = true;
}

// libcsv drops the characters accepted here around unquoted fields. Its default function accepts
// the tab as well as the space.
int espace(unsigned char c) { return c == ' '; }

// Compte un caractère hors des guillemets.
int compter(QStringView l, QChar sep) {
    int n = 0;
    bool guillemets = false;
    for (QChar c : l) {
        // A doubled quote inside a field flips the state twice and so changes nothing. In «
        // "a;b";12 » only the second semicolon counts, which gives 1.
        if (c == u'"') guillemets = !guillemets;
        else if (c == sep && !guillemets) ++n;
    }
    return n;
}

// Prefers the separator whose non-zero count per line recurs on the most lines; the count itself
// only breaks ties. Ten lines like « 01/02/2024;Achat;-12,50 » give 10 × 100 + 2 = 1002 for the
// semicolon and 1001 for the comma, so decimal commas do not win.
QChar devinerSeparateur(const QStringList &lignes) {
    const QChar candidats[] = {u';', u'\t', u','};
    QChar meilleur;
    int meilleurScore = -1;
    for (QChar sep : candidats) {
        std::map<int, int> frequences;
        int avec = 0;
        for (const QString &l : lignes) {
            const int n = compter(l, sep);
            if (n > 0) ++avec;
            ++frequences[n];
        }
        if (avec == 0) continue;
        // Le nombre le plus fréquent, s'il n'est pas nul, et combien de lignes l'ont.
        int mode = 0, combien = 0;
        for (const auto &[n, f] : frequences)
            if (n > 0 && f > combien) {
                mode = n;
                combien = f;
            }
        // The cap of 99 keeps a high count on few lines from outweighing one more agreeing line.
        const int score = combien * 100 + std::min(mode, 99);
        // The strict comparison leaves an exact tie to the earlier candidate: semicolon, then tab,
        // then comma.
        if (score > meilleurScore) {
            meilleurScore = score;
            meilleur = sep;
        }
    }
    return meilleur.isNull() ? QChar(u';') : meilleur;
}

// Used while the date order is still unknown, to tell header from data and to recognise a date
// column; it says nothing about which order is right.
bool dateQuelconque(const QString &t) {
    return LireDate(t, OrdreDate::AnneeMoisJour) || LireDate(t, OrdreDate::JourMoisAnnee) ||
           LireDate(t, OrdreDate::MoisJourAnnee);
}

bool montantQuelconque(const QString &t) {
    return LireMontantReleve(t, u',') || LireMontantReleve(t, u'.');
}

// Blank pieces are left out so that no separator dangles: « Carte », « », « Paris » gives « Carte
// - Paris ».
QString joindre(const QStringList &morceaux) {
    QStringList r;
    for (const QString &m : morceaux)
        if (!m.trimmed().isEmpty()) r << m.trimmed();
    return r.join(QStringLiteral(" - "));
}

// Colonnes d'après les noms de l'en-tête.
void colonnesParNom(const QStringList &entete, Options &o) {
    int dateValeur = -1;
    QList<int> details;
    for (int c = 0; c < entete.size(); ++c) {
        const QString n = SansAccents(entete[c]).trimmed();
        // The order of the tests settles names that match twice: « Date operation » is a date and
        // not a detail, and « Montant debit » goes to the debit column.
        if (n.contains(QLatin1String("date"))) {
            if (n.contains(QLatin1String("valeur"))) {
                if (dateValeur < 0) dateValeur = c;
            } else if (o.colonneDate < 0) {
                o.colonneDate = c;
            }
        } else if (n.contains(QLatin1String("debit"))) {
            if (o.colonneDebit < 0) o.colonneDebit = c;
        } else if (n.contains(QLatin1String("credit"))) {
            if (o.colonneCredit < 0) o.colonneCredit = c;
        } else if (n.contains(QLatin1String("montant")) || n.contains(QLatin1String("amount")) ||
                   n.contains(QLatin1String("somme"))) {
            if (o.colonneMontant < 0) o.colonneMontant = c;
        } else if (n.contains(QLatin1String("libelle")) || n.contains(QLatin1String("description")) ||
                   n.contains(QLatin1String("detail")) || n.contains(QLatin1String("intitule")) ||
                   n.contains(QLatin1String("label")) || n.contains(QLatin1String("memo")) ||
                   n.contains(QLatin1String("nature")) || n.contains(QLatin1String("motif")) ||
                   n.contains(QLatin1String("beneficiaire")) || n.contains(QLatin1String("payee")) ||
                   n.contains(QLatin1String("operation")) || n.contains(QLatin1String("objet"))) {
            details << c;
        }
    }
    // The value date serves only when no other date column was named. If there is none either, the
    // field stays at -1 and colonnesParContenu looks for one.
    if (o.colonneDate < 0) o.colonneDate = dateValeur;
    // Un montant signé et deux colonnes à la fois : les deux colonnes l'emportent si elles vont ensemble.
    if (o.colonneDebit >= 0 && o.colonneCredit >= 0) o.colonneMontant = -1;
    else if (o.colonneMontant >= 0) o.colonneDebit = o.colonneCredit = -1;
    if (o.colonnesDetails.isEmpty()) o.colonnesDetails = details;
}

// Colonnes d'après le contenu (fichier sans en-tête, ou noms inconnus).
void colonnesParContenu(const std::vector<LigneCsv> &donnees, int nbColonnes, Options &o) {
    // A column gets a kind only if all its filled cells have it. Blank cells are not counted, so a
    // debit column filled on 3 rows out of 10 still qualifies.
    std::vector<int> dates(nbColonnes), montants(nbColonnes), remplis(nbColonnes);
    std::vector<qsizetype> longueur(nbColonnes);
    for (const LigneCsv &l : donnees)
        for (int c = 0; c < nbColonnes && c < l.champs.size(); ++c) {
            const QString t = l.champs[c].trimmed();
            if (t.isEmpty()) continue;
            ++remplis[c];
            longueur[c] += t.size();
            // A cell that reads both as a date and as an amount counts as a date only.
            if (dateQuelconque(t)) ++dates[c];
            else if (montantQuelconque(t)) ++montants[c];
        }
    if (o.colonneDate < 0)
        for (int c = 0; c < nbColonnes; ++c)
            if (remplis[c] > 0 && dates[c] == remplis[c]) {
                o.colonneDate = c;
                break;
            }
    QList<int> nombres;
    for (int c = 0; c < nbColonnes; ++c)
        if (c != o.colonneDate && remplis[c] > 0 && montants[c] == remplis[c]) nombres << c;
    // With three or more numeric columns nothing is chosen: LireCsv will then ask for the columns
    // instead of picking one.
    if (o.colonneMontant < 0 && !o.deuxColonnes()) {
        if (nombres.size() == 1) {
            o.colonneMontant = nombres[0];
        } else if (nombres.size() == 2) {
            // Deux colonnes jamais remplies ensemble : débit puis crédit.
            bool ensemble = false;
            for (const LigneCsv &l : donnees)
                ensemble = ensemble || (!l.champs.value(nombres[0]).trimmed().isEmpty() &&
                                        !l.champs.value(nombres[1]).trimmed().isEmpty());
            // Two columns filled on the same row, such as an amount and a balance, cannot be debit
            // and credit, so both are left unassigned.
            if (!ensemble) {
                o.colonneDebit = nombres[0];
                o.colonneCredit = nombres[1];
            }
        }
    }
    if (o.colonnesDetails.isEmpty()) {
        int meilleure = -1;
        for (int c = 0; c < nbColonnes; ++c) {
            if (c == o.colonneDate || c == o.colonneMontant || c == o.colonneDebit || c == o.colonneCredit) continue;
            if (nombres.contains(c) || remplis[c] == 0) continue;
            // longueur is the total number of characters in the column, so the column with the
            // most text becomes the description; on a tie the leftmost stays.
            if (meilleure < 0 || longueur[c] > longueur[meilleure]) meilleure = c;
        }
        if (meilleure >= 0) o.colonnesDetails << meilleure;
    }
}

}  // namespace

Releve LireCsv(const QByteArray &octets, const Options &options) {
    Releve r;
    r.format = Format::Csv;
    const QString texte = DecoderTexte(octets, options.encodage, &r.encodage);
    QStringList physiques = texte.split(u'\n');
    QStringList premieres;
    for (qsizetype i = 0; i < physiques.size(); ++i) {
        if (physiques[i].size() > kLigneMax)
            throw ErreurReleve(QStringLiteral("ligne trop longue (plus de %1 caractères)").arg(kLigneMax), int(i + 1));
        // The first 40 non-blank lines are enough of a sample for the separator, but the loop goes
        // on to check the length of every line.
        if (premieres.size() < 40 && !physiques[i].trimmed().isEmpty()) premieres << physiques[i];
    }
    if (premieres.isEmpty()) throw ErreurReleve(QStringLiteral("le fichier est vide"));
    Options o = options;
    if (o.separateur.isNull()) o.separateur = devinerSeparateur(premieres);
    // Also covers a separator given by the caller: libcsv takes a single byte, and the conversion
    // below would truncate a wider character.
    if (o.separateur != u';' && o.separateur != u',' && o.separateur != u'\t')
        throw ErreurReleve(QStringLiteral("séparateur « %1 » non pris en charge (; , ou tabulation)").arg(o.separateur));

    // Découpage par libcsv, une ligne physique à la fois pour savoir où commence chaque enregistrement.
    Decoupe d;
    csv_parser p;
    if (csv_init(&p, 0) != 0) throw ErreurReleve(QStringLiteral("mémoire insuffisante"));
    csv_set_delim(&p, static_cast<unsigned char>(o.separateur.unicode()));
    csv_set_space_func(&p, espace);
    for (qsizetype i = 0; i < physiques.size(); ++i) {
        // Must be set before csv_parse, since the callbacks read it during the call.
        d.courante = static_cast<int>(i + 1);
        QByteArray l = physiques[i].toUtf8();
        // split removed the line breaks, and libcsv needs them to end records or to keep them
        // inside a quoted field. The last piece had none after it.
        if (i + 1 < physiques.size()) l += '\n';
        // The parser keeps its state between calls, so a quoted field may stay open from one line
        // to the next. A returned count below the size given means that parsing stopped on an
        // error.
        if (csv_parse(&p, l.constData(), static_cast<size_t>(l.size()), finChamp, finLigne, &d) !=
            static_cast<size_t>(l.size())) {
            csv_free(&p);
            throw ErreurReleve(QStringLiteral("le découpage du CSV a échoué"), d.courante);
        }
        physiques[i].clear();  // la mémoire du texte est rendue au fur et à mesure
    }
    // Delivers the last record when the file does not end with a line break; it has to run before
    // csv_free and before lignes is read.
    csv_fini(&p, finChamp, finLigne, &d);
    csv_free(&p);
    std::vector<LigneCsv> &lignes = d.lignes;
    if (lignes.empty()) throw ErreurReleve(QStringLiteral("le fichier est vide"));
    // libcsv keeps spaces inside quotes. The isEmpty tests further down rely on this trimming to
    // see such cells as blank.
    for (LigneCsv &l : lignes)
        for (QString &c : l.champs) c = c.trimmed();

    // Le nombre de colonnes le plus fréquent ; les lignes d'avant (titre, numéro de compte), moins
    // remplies que les autres, sont sautées.
    auto mode = [&](auto taille) {
        // On a tie the larger number wins: four lines with 4 columns and four with 5 give 5.
        std::map<qsizetype, int> frequences;
        for (const LigneCsv &l : lignes) ++frequences[taille(l)];
        qsizetype n = 0;
        int combien = 0;
        for (const auto &[k, f] : frequences)
            if (f > combien || (f == combien && k > n)) {
                n = k;
                combien = f;
            }
        return n;
    };
    auto remplis = [](const LigneCsv &l) {
        qsizetype n = l.champs.size();
        while (n > 0 && l.champs[n - 1].isEmpty()) --n;
        return n;
    };
    // nb counts the columns written, utiles those up to the last filled one. Rows like «
    // date;libelle;montant; » give 4 and 3, so a leading « Compte;123 », with 2, is skipped while
    // the rows stay.
    const qsizetype nb = mode([](const LigneCsv &l) { return l.nbLus; });
    const qsizetype utiles = mode(remplis);
    if (nb < 2) throw ErreurReleve(QStringLiteral("ce n'est pas un relevé CSV (une seule colonne)"));
    std::size_t premiere = 0;
    while (premiere < lignes.size() && remplis(lignes[premiere]) < std::min(utiles, nb)) ++premiere;
    for (std::size_t i = premiere; i < lignes.size(); ++i) {
        LigneCsv &l = lignes[i];
        // Des colonnes vides en trop à la fin ne comptent pas ; une ligne qui en a moins, si.
        while (l.champs.size() > nb && l.champs.back().isEmpty()) l.champs.removeLast();
        // From here on each remaining record has exactly nb fields, which the direct indexing by
        // column below depends on. With nb at 4, « a;b;c;d;; » is cut back to 4 fields, but a
        // shorter row is refused.
        if (l.champs.size() != nb)
            throw ErreurReleve(QStringLiteral("le nombre de colonnes change (%1 au lieu de %2)").arg(l.champs.size()).arg(nb),
                               l.numero);
    }
    r.nbColonnes = static_cast<int>(nb);

    // En-tête : une première ligne sans date ni montant.
    bool entete = false;
    // A negative value asks for a guess; otherwise the caller's choice stands. The guess is
    // written back so that r.options describes how the file was really read.
    if (o.entete < 0) {
        if (premiere < lignes.size()) {
            bool chiffres = false;
            for (const QString &c : lignes[premiere].champs) chiffres = chiffres || dateQuelconque(c) || montantQuelconque(c);
            entete = !chiffres;
        }
        o.entete = entete ? 1 : 0;
    } else {
        entete = o.entete == 1;
    }
    std::size_t debutDonnees = premiere;
    if (entete && premiere < lignes.size()) {
        r.entete = lignes[premiere].champs;
        ++debutDonnees;
    }
    const std::vector<LigneCsv> donnees(lignes.begin() + static_cast<std::ptrdiff_t>(debutDonnees), lignes.end());
    for (std::size_t i = 0; i < donnees.size() && i < 5; ++i) r.exemples.push_back(donnees[i].champs);

    // One data column given by the caller is enough to turn detection off, so a choice is not
    // mixed with guesses. Otherwise names go first and contents fill the gaps.
    const bool colonnesDonnees = o.colonneDate >= 0 || o.colonneMontant >= 0 || o.deuxColonnes();
    if (!colonnesDonnees) {
        if (entete) colonnesParNom(r.entete, o);
        colonnesParContenu(donnees, r.nbColonnes, o);
    }
    // Only the upper bound is tested because -1 means that a column is absent. Detail columns have
    // no such value, hence their extra test below zero.
    auto horsTable = [&](int c) { return c >= r.nbColonnes; };
    if (horsTable(o.colonneDate) || horsTable(o.colonneMontant) || horsTable(o.colonneDebit) ||
        horsTable(o.colonneCredit))
        throw ErreurReleve(QStringLiteral("le fichier n'a que %1 colonnes").arg(r.nbColonnes));
    for (int c : o.colonnesDetails)
        if (c < 0 || horsTable(c)) throw ErreurReleve(QStringLiteral("le fichier n'a que %1 colonnes").arg(r.nbColonnes));
    const bool colonnesConnues = o.colonneDate >= 0 && (o.colonneMontant >= 0 || o.deuxColonnes());
    if (!colonnesConnues) r.aChoisir << QStringLiteral("colonnes");

    // L'ordre des dates et la marque décimale se devinent sur toute la colonne.
    if (o.colonneDate >= 0 && o.ordreDate == OrdreDate::Inconnu) {
        QStringList dates;
        bool courtes = false;
        for (const LigneCsv &l : donnees) {
            dates << l.champs[o.colonneDate];
            // courtes becomes true when a filled cell does not read with the year first. Only then
            // is an undecided order put to the user; otherwise year first is adopted.
            courtes = courtes || (!l.champs[o.colonneDate].isEmpty() && !LireDate(l.champs[o.colonneDate], OrdreDate::AnneeMoisJour));
        }
        o.ordreDate = DevinerOrdre(dates);
        if (o.ordreDate == OrdreDate::Inconnu && courtes) r.aChoisir << QStringLiteral("date");
        if (o.ordreDate == OrdreDate::Inconnu && !courtes) o.ordreDate = OrdreDate::AnneeMoisJour;
    }
    if (o.decimale.isNull()) {
        QStringList montants;
        for (const LigneCsv &l : donnees)
            for (int c : {o.colonneMontant, o.colonneDebit, o.colonneCredit})
                if (c >= 0) montants << l.champs[c];
        o.decimale = DevinerDecimale(montants);
        if (o.decimale.isNull()) r.aChoisir << QStringLiteral("decimale");
    }
    r.options = o;
    // Without a date column and an amount, no rows are built, but the header, samples and options
    // are already filled in for making the choice.
    if (!colonnesConnues) return r;

    for (const LigneCsv &src : donnees) {
        Ligne l;
        l.numero = src.numero;
        QStringList details;
        for (int c : o.colonnesDetails) details << src.champs[c];
        l.details = joindre(details);
        // Une date à l'année en tête se lit avant même que l'ordre des autres soit choisi.
        const auto date = LireDate(src.champs[o.colonneDate], o.ordreDate == OrdreDate::Inconnu ? OrdreDate::AnneeMoisJour : o.ordreDate);
        if (date) l.date = *date;
        std::optional<std::int64_t> montant;
        // Without a decimal mark the amount stays unset, and the row is kept with the matching
        // refusal.
        if (!o.decimale.isNull()) {
            if (o.colonneMontant >= 0) {
                montant = LireMontantReleve(src.champs[o.colonneMontant], o.decimale);
            } else {
                const QString debit = o.colonneDebit >= 0 ? src.champs[o.colonneDebit] : QString();
                const QString credit = o.colonneCredit >= 0 ? src.champs[o.colonneCredit] : QString();
                // A blank cell counts as 0, an unreadable one leaves the whole amount unset. A
                // debit read as 1250 or -1250 beside a blank credit gives 0 - 1250 = -1250. If
                // both are blank there is no amount at all, rather than a zero.
                const auto d1 = debit.isEmpty() ? std::optional<std::int64_t>(0) : LireMontantReleve(debit, o.decimale);
                const auto c1 = credit.isEmpty() ? std::optional<std::int64_t>(0) : LireMontantReleve(credit, o.decimale);
                // Un débit s'écrit positif ou négatif selon les banques : c'est toujours une sortie.
                if (d1 && c1 && !(debit.isEmpty() && credit.isEmpty())) montant = std::abs(*c1) - std::abs(*d1);
            }
        }
        // A row carries one refusal at most, the date's coming before the amount's. Refused rows
        // are still added, with whichever value could be read.
        if (montant) l.montant = *montant;
        if (!date)
            l.refus = o.ordreDate == OrdreDate::Inconnu ? QStringLiteral("ordre de la date à choisir") : kRefusDate;
        else if (!montant)
            l.refus = o.decimale.isNull() ? QStringLiteral("marque décimale à choisir") : kRefusMontant;
        else if (*montant == 0)
            l.refus = kRefusMontantNul;
        r.lignes.push_back(std::move(l));
    }
    return r;
}

}  // namespace kesmar::releves
