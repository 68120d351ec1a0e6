// SPDX-License-Identifier: GPL-3.0-or-later
#include "releve.h"

#include "echange.h"
#include "isolement.h"
#include "lecteurs.h"
#include "textes.h"
#include "outil.h"
#include "regles.h"
#include "releves.h"
#include "apprentissage.h"
#include "sqlite.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <map>



namespace kesmar::outil {

namespace {

// Point décimal et au moins deux décimales, comme les autres sorties de l'outil.
QString texteMontant(std::int64_t dix) { return TexteDixMilliemes(dix, QLocale::c(), 2); }

// Compared after trimming and upper-casing, so « jj/mm/aaaa » works too. Only the order of day,
// month and year is kept: JJ/MM/AA and JJ.MM.AAAA both give JourMoisAnnee, and neither the width
// of the year nor the separator goes any further. Other text gives nullopt, which CommandeReleve
// turns into a refusal.
std::optional<releves::OrdreDate> ordreDeFormat(const QString &f) {
    const QString n = f.trimmed().toUpper();
    if (n == QLatin1String("AAAA-MM-JJ")) return releves::OrdreDate::AnneeMoisJour;
    if (n == QLatin1String("JJ/MM/AAAA") || n == QLatin1String("JJ/MM/AA") || n == QLatin1String("JJ.MM.AAAA"))
        return releves::OrdreDate::JourMoisAnnee;
    if (n == QLatin1String("MM/JJ/AAAA")) return releves::OrdreDate::MoisJourAnnee;
    return std::nullopt;
}

// Users count columns from 1, the reading options from 0: « 3 » gives 2. The floor of 1 matters,
// because « 0 » would otherwise become -1, and CommandeReleve takes a negative column as one that
// was not given.
int colonne(const QString &t) {
    bool ok = false;
    const int n = t.trimmed().toInt(&ok);
    if (!ok || n < 1 || n > 9999) Refuser(QStringLiteral("« %1 » n'est pas un numéro de colonne (1, 2, 3…).").arg(t), 2);
    return n - 1;
}

// Text of the « état » column. A virementAvec of 0 means that no matching transfer was found; any
// other value is the number shown to the user for linking later.
QString statut(const ApercuOperation &a) {
    switch (a.statut) {
    case StatutReleve::Nouvelle:
        // Lier se fait ensuite, à la demande : kesmar-base virement lier FICHIER RETRAIT DEPOT.
        return a.virementAvec == 0 ? QStringLiteral("Nouvelle")
                                   : QStringLiteral("Nouvelle — virement avec « %1 » ? (n° %2)")
                                         .arg(a.compteVirement)
                                         .arg(a.virementAvec);
    case StatutReleve::DejaPresente:
        return QStringLiteral("Déjà présente (%1 %2, n° %3)").arg(a.dateTrouvee, a.detailsTrouves).arg(a.indexTrouve);
    case StatutReleve::Refusee: break;
    }
    // Refusee leaves the switch by its break, so that the function ends on a return whatever the
    // value.
    return QStringLiteral("Refusée : ") + a.raison;
}


}  // namespace

// Child side of the reading that CommandeReleve asks for through LireReleveIsole. a[0] is the mode
// itself, a[1] the statement and a[2] the encoded options. The failures caught below are encoded
// as a reply and the function still returns 0: the parent learns of them from the reply, not from
// the return value.
int ServirLectureReleve(const QStringList &a, QTextStream &sortie) {
    if (a.size() != 3) Refuser(QStringLiteral("Usage : kesmar-base --lire-releve RELEVE REGLAGES"), 2);
    QByteArray reponse;
    try {
        const releves::Options o = releves::DecoderOptions(a[2]);
        reponse = releves::EncoderReleve(releves::LireReleve(a[1], o));
    } catch (const releves::ReponseIllisible &e) {
        // Undecodable options are wrapped in an ErreurReleve, so the parent has a single kind of
        // error to decode.
        reponse = releves::EncoderErreur(releves::ErreurReleve(QStringLiteral("réglages de lecture faux (%1)").arg(e.detail())));
    } catch (const releves::ErreurReleve &e) {
        reponse = releves::EncoderErreur(e);
    } catch (const std::bad_alloc &) {
        // By now the locals of the try block are destroyed and their memory given back, which
        // leaves room to build this short reply.
        reponse = releves::EncoderErreur(releves::ErreurReleve(QStringLiteral("fichier trop grand pour la mémoire")));
    }
    sortie << QString::fromUtf8(reponse);
    sortie.flush();
    return 0;
}

// Nothing is imported until every doubt is settled: options are parsed, the account is checked,
// the statement is read by a child, open questions are refused, lines are compared with the
// account and the table is printed. ImporterReleve comes last, and --apercu stops just before it.
// The code counts on Refuser not returning: values are used right after their test with no other
// guard.
int CommandeReleve(const QStringList &args, QTextStream &sortie) {
    const QString usage = QStringLiteral("Usage : kesmar-base releve FICHIER RELEVE --compte ID [--apercu] [réglages] "
                                         "(voir kesmar-base --help)");
    // Le registre et le relevé d'abord : le verrou de l'outil prend le premier argument.
    if (args.size() < 3 || args[1].startsWith(QLatin1String("--")) || args[2].startsWith(QLatin1String("--")))
        Refuser(usage, 2);
    // The loop starts again at 1, so both paths already tested above are collected here too. A
    // third bare argument makes the size 3 and is refused after the loop.
    QStringList positionnels;
    releves::Options o;
    // Optional rather than a default number, since 0 and negative ids pass the range test below
    // and could not stand for « not given ».
    std::optional<std::int64_t> idCompte;
    bool apercu = false;
    bool sansCategories = false;
    QString compteBanque;
    for (qsizetype i = 1; i < args.size(); ++i) {
        const QString &x = args[i];
        // Takes the argument after the option and moves i onto it, so the loop does not read it
        // again as an option or a path. Each call consumes one argument, hence the local v
        // wherever the value is needed twice. The value is taken as it is, even when it starts
        // with « -- ».
        auto valeur = [&]() -> QString {
            if (i + 1 >= args.size()) Refuser(QStringLiteral("« %1 » attend une valeur. %2").arg(x, usage), 2);
            return args[++i];
        };
        if (x == QLatin1String("--apercu")) apercu = true;
        else if (x == QLatin1String("--sans-categories")) sansCategories = true;
        else if (x == QLatin1String("--compte")) {
            bool ok = false;
            const QString v = valeur();
            idCompte = v.trimmed().toLongLong(&ok);
            // The id is narrowed to int further down; this range makes those casts exact.
            if (!ok || *idCompte < INT32_MIN || *idCompte > INT32_MAX)
                Refuser(QStringLiteral("« %1 » n'est pas un id (un nombre entier).").arg(v), 2);
        } else if (x == QLatin1String("--format")) {
            const auto f = releves::FormatNomme(valeur());
            if (!f) Refuser(QStringLiteral("Format inconnu (ofx, qif ou csv)."), 2);
            o.format = *f;
        } else if (x == QLatin1String("--encodage")) {
            o.encodage = releves::NomEncodage(valeur());
            if (o.encodage.isEmpty()) Refuser(QStringLiteral("Encodage inconnu (utf-8, latin-1 ou windows-1252)."), 2);
        } else if (x == QLatin1String("--compte-banque")) {
            compteBanque = valeur();
        } else if (x == QLatin1String("--format-date")) {
            const auto ordre = ordreDeFormat(valeur());
            if (!ordre) Refuser(QStringLiteral("Format de date inconnu (AAAA-MM-JJ, JJ/MM/AAAA, JJ/MM/AA, JJ.MM.AAAA ou MM/JJ/AAAA)."), 2);
            o.ordreDate = *ordre;
        } else if (x == QLatin1String("--decimale")) {
            const QString v = valeur();
            if (v == QLatin1String("virgule") || v == QLatin1String(",")) o.decimale = u',';
            else if (v == QLatin1String("point") || v == QLatin1String(".")) o.decimale = u'.';
            else Refuser(QStringLiteral("Marque décimale inconnue (virgule ou point)."), 2);
        } else if (x == QLatin1String("--separateur")) {
            const QString v = valeur();
            // The word « tab » spares the user from typing a real tab character in a shell.
            if (v == QLatin1String("tab") || v == QLatin1String("\t")) o.separateur = u'\t';
            else if (v == QLatin1String(";") || v == QLatin1String(",")) o.separateur = v[0];
            else Refuser(QStringLiteral("Séparateur inconnu (';', ',' ou tab)."), 2);
        } else if (x == QLatin1String("--entete")) {
            const QString v = valeur();
            if (v == QLatin1String("oui")) o.entete = 1;
            else if (v == QLatin1String("non")) o.entete = 0;
            else Refuser(QStringLiteral("--entete attend oui ou non."), 2);
        } else if (x == QLatin1String("--col-date")) {
            o.colonneDate = colonne(valeur());
        } else if (x == QLatin1String("--col-montant")) {
            o.colonneMontant = colonne(valeur());
        } else if (x == QLatin1String("--col-debit")) {
            o.colonneDebit = colonne(valeur());
        } else if (x == QLatin1String("--col-credit")) {
            o.colonneCredit = colonne(valeur());
        } else if (x == QLatin1String("--col-details")) {
            // « 4,6 » gives columns 3 and 5, in the order typed. An empty piece, as in « 4, », is
            // refused by colonne. Repeating the option adds columns, whereas for the options
            // holding one value the last one wins.
            for (const QString &c : valeur().split(u',')) o.colonnesDetails << colonne(c);
        } else if (x.startsWith(QLatin1String("--"))) {
            Refuser(QStringLiteral("Option inconnue « %1 ». %2").arg(x, usage), 2);
        } else {
            positionnels << x;
        }
    }
    if (positionnels.size() != 2 || !idCompte) Refuser(usage, 2);
    if (o.colonneMontant >= 0 && o.deuxColonnes())
        Refuser(QStringLiteral("--col-montant ou --col-debit/--col-credit, pas les deux."), 2);
    const QString &chemin = positionnels[0], &fichierReleve = positionnels[1];

    // The account is checked before the statement is read, so a wrong id is refused without
    // starting the child.
    auto bd = OuvrirFichier(chemin);
    Base &base = bd->base();
    if (!bd->CompteExiste(static_cast<int>(*idCompte))) Refuser(QStringLiteral("Aucun compte n'a l'id %1.").arg(*idCompte));

    releves::Releve r;
    try {
        // Le relevé est lu par un enfant : une faute de lecture n'atteint pas ce processus, qui écrit.
        r = releves::LireReleveIsole(releves::OutilLecteur(QCoreApplication::applicationDirPath()), fichierReleve, o);
    } catch (const releves::ErreurReleve &e) {
        Refuser(e.phrase());
    }
    // aChoisir names what the reader could not settle from the contents. Each case is refused with
    // the option that answers it, and the user runs the command again.
    if (r.aChoisir.contains(QStringLiteral("colonnes")))
        Refuser(QStringLiteral("Les colonnes de la date et du montant de « %1 » ne se devinent pas : donnez --col-date et "
                               "--col-montant (ou --col-debit et --col-credit).")
                    .arg(fichierReleve));
    // A guess could go unnoticed: 03/04 is a valid date both as 3 April and as 4 March.
    if (r.aChoisir.contains(QStringLiteral("date")))
        Refuser(QStringLiteral("Les dates de « %1 » ne disent pas si le jour ou le mois vient en premier : donnez "
                               "--format-date JJ/MM/AAAA ou --format-date MM/JJ/AAAA.")
                    .arg(fichierReleve));
    // Same danger with « 1,234 », which is a little over one or more than a thousand depending on
    // the mark.
    if (r.aChoisir.contains(QStringLiteral("decimale")))
        Refuser(QStringLiteral("Les montants de « %1 » ne disent pas quelle est la marque décimale : donnez --decimale "
                               "virgule ou --decimale point.")
                    .arg(fichierReleve));
    // With several bank accounts in the statement, mixing their lines would put foreign operations
    // in the chosen account, so the user must name one.
    if (compteBanque.isEmpty() && r.comptes.size() > 1) {
        QStringList ids;
        for (const auto &c : r.comptes) ids << c.id;
        Refuser(QStringLiteral("Le relevé « %1 » contient %2 comptes de la banque (%3) : choisissez-en un avec "
                               "--compte-banque.")
                    .arg(fichierReleve)
                    .arg(r.comptes.size())
                    .arg(ids.join(QStringLiteral(", "))));
    }
    // A named account must be in the statement. With none named, a lone account is taken as the
    // choice; if the statement lists no account, compteBanque stays empty and the filter below
    // keeps every line.
    if (!compteBanque.isEmpty()) {
        bool connu = false;
        for (const auto &c : r.comptes) connu = connu || c.id == compteBanque;
        if (!connu) Refuser(QStringLiteral("Le relevé « %1 » n'a pas de compte de la banque « %2 ».").arg(fichierReleve, compteBanque));
    } else if (r.comptes.size() == 1) {
        compteBanque = r.comptes[0].id;
    }

    std::vector<releves::Ligne> lignes;
    // Lines that carry no bank account are kept whatever the choice: with « A » chosen, lines of «
    // A », of no account and of « B » leave the first two.
    for (const releves::Ligne &l : r.lignes)
        if (compteBanque.isEmpty() || l.compteBanque.isEmpty() || l.compteBanque == compteBanque) lignes.push_back(l);
    // From here lignes, ops, apercuOps, colonneCategorie and cochees are read with the same index
    // i. Dropping or reordering entries in one of them alone would pair a line with another's
    // state or category.
    std::vector<OperationReleve> ops = OperationsReleve(lignes);
    const int id = static_cast<int>(*idCompte);
    const std::vector<ApercuOperation> apercuOps = ComparerReleve(base, id, ops);
    // La catégorie de chaque ligne nouvelle : celle d'une règle ou la proposition sûre de ce que
    // le registre a appris (sauf --sans-categories) ; sinon la meilleure idée, montrée seulement.
    std::map<int, QString> nomsCategories;
    for (const Entree &e : bd->LireCategories()) nomsCategories.emplace(e.id, e.nom);
    std::vector<QString> colonneCategorie(ops.size());
    {
        // Une seule lecture pour toutes les lignes : le verrou pris une fois, pas à chaque ligne.
        LectureBD lecture(base);
        // The enclosing block ends this read before the table is printed and the import starts.
        Proposeur proposeur(base);
        for (std::size_t i = 0; i < ops.size(); ++i) {
            if (apercuOps[i].statut != StatutReleve::Nouvelle) continue;
            // The proposer gets the amount without its sign, the direction being given by
            // TypeOperation: -125000 is passed as 125000, that is 12.50.
            const std::int64_t montant = ops[i].montant < 0 ? -ops[i].montant : ops[i].montant;
            const Proposition p = proposeur.proposer(ops[i].details, TypeOperation(ops[i]), montant, id);
            if (!p.idCategorie) continue;
            const auto nom = nomsCategories.find(static_cast<int>(*p.idCategorie));
            // A proposal whose category is not in the list just read is dropped: it has no name to
            // show and must not be written.
            if (nom == nomsCategories.end()) continue;
            // Only this branch sets idCategorie in ops, which is what goes to the import. The
            // other one fills the cell alone: a confidence of 0.62 shows « (62 %) » and leaves the
            // operation without that category.
            if (p.sure() && !sansCategories) {
                ops[i].idCategorie = *p.idCategorie;
                colonneCategorie[i] = nom->second;
            } else {
                colonneCategorie[i] = QStringLiteral("%1 (%2 %)").arg(nom->second).arg(qRound(p.confiance * 100));
            }
            colonneCategorie[i].replace(u'\t', u' ').replace(u'\n', u' ');
        }
    }
    sortie << QStringLiteral("ligne\tdate\ttype\tmontant\tétat\tdétails\tcatégorie") << Qt::endl;
    int nouvelles = 0, presentes = 0, refusees = 0;
    std::vector<bool> cochees(ops.size());
    for (std::size_t i = 0; i < ops.size(); ++i) {
        const ApercuOperation &a = apercuOps[i];
        const bool lisible = a.statut != StatutReleve::Refusee;
        // A refused line shows neither type nor amount. The details are copied before the
        // replacement because replace() edits in place, and ops must reach the import with its
        // original text.
        sortie << (lignes[i].numero > 0 ? QString::number(lignes[i].numero) : QString()) << u'\t' << ops[i].date << u'\t' << (lisible ? TypeOperation(ops[i]) : QString()) << u'\t'
               << (lisible ? texteMontant(ops[i].montant < 0 ? -ops[i].montant : ops[i].montant) : QString()) << u'\t'
               << statut(a) << u'\t' << QString(ops[i].details).replace(u'\t', u' ').replace(u'\n', u' ') << u'\t'
               << colonneCategorie[i] << Qt::endl;
        // Every new line is ticked, as the command offers no choice line by line. The three
        // counters below add up to ops.size().
        cochees[i] = a.statut == StatutReleve::Nouvelle;
        (a.statut == StatutReleve::Nouvelle ? nouvelles : a.statut == StatutReleve::DejaPresente ? presentes : refusees)++;
    }
    // In French zero takes the singular, hence n > 1: « 0 nouvelle », « 2 nouvelles ».
    auto pluriel = [](int n, const QString &un, const QString &plusieurs) {
        return QStringLiteral("%1 %2").arg(n).arg(n > 1 ? plusieurs : un);
    };
    sortie << pluriel(int(ops.size()), QStringLiteral("ligne"), QStringLiteral("lignes")) << QStringLiteral(" : ")
           << pluriel(nouvelles, QStringLiteral("nouvelle"), QStringLiteral("nouvelles")) << QStringLiteral(", ")
           << pluriel(presentes, QStringLiteral("déjà présente"), QStringLiteral("déjà présentes")) << QStringLiteral(", ")
           << pluriel(refusees, QStringLiteral("refusée"), QStringLiteral("refusées")) << u'.' << Qt::endl;
    if (apercu) {
        sortie << QStringLiteral("Aperçu seulement : rien n'est écrit.") << Qt::endl;
        return 0;
    }
    SouvenirsReleve souvenirs;
    souvenirs.compteBanque = compteBanque;
    // The final balance and its date come from the entry of the chosen account. Without a matching
    // entry both keep their initial values.
    for (const auto &c : r.comptes)
        if (c.id == compteBanque) souvenirs.soldeFinal = c.solde, souvenirs.dateSoldeFinal = c.dateSolde;
    // The comparison shown above is handed over with the ticks. Fewer lines may be written than
    // were announced as new: with 12 new and 2 written meanwhile by another program, those 2 are
    // counted in devenuesPresentes and skipped.
    const ResultatImport res = ImporterReleve(base, id, ops, apercuOps, cochees, souvenirs);
    sortie << pluriel(int(res.ecrites.size()), QStringLiteral("transaction importée"), QStringLiteral("transactions importées"))
           << QStringLiteral(" dans le compte %1").arg(id);
    if (res.devenuesPresentes > 0)
        sortie << QStringLiteral(" ; %1 écrite%2 entre-temps par un autre programme, sautée%2")
                      .arg(res.devenuesPresentes)
                      .arg(res.devenuesPresentes > 1 ? QStringLiteral("s") : QString());
    sortie << u'.' << Qt::endl;
    return 0;
}

}  // namespace kesmar::outil
