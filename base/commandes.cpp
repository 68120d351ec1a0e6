// SPDX-License-Identifier: GPL-3.0-or-later
#include "commandes.h"

#include "budgetsOutil.h"
#include "chercher.h"
#include "comptes.h"
#include "controles.h"
#include "exemple.h"
#include "exportCsv.h"
#include "importMdb.h"
#include "outil.h"
#include "periodiquesOutil.h"
#include "rapprochementOutil.h"
#include "reglesOutil.h"
#include "releve.h"
#include "sauvegarde.h"
#include "schema.h"
#include "sqlite.h"
#include "verification.h"
#include "verrou.h"
#include "virementsOutil.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sqlite3.h>

#include <chrono>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <thread>

#include <unistd.h>

namespace kesmar::outil {

namespace {

// aideCommande reads this text, so its layout is a rule. A command line starts with exactly two
// blanks, its synopsis holds no double blank, two blanks or more come before a description on the
// same line, and continuation lines start with at least six. A command laid out otherwise would
// lose its help or show it cut.
const char *const kAide =
    "Usage : kesmar-base COMMANDE ARGUMENTS...\n"
    "Outil du fichier de données de kesmar (Transactions.db). Aucune commande n'écrase un fichier ;\n"
    "une commande refusée laisse le fichier tel qu'il était.\n"
    "\n"
    "Fichier de données\n"
    "  creer FICHIER                     crée un fichier de données vide\n"
    "  exemple FICHIER                   crée un fichier d'exemple (comptes, catégories, transactions)\n"
    "  verifier [--complet] [--reparer] FICHIER\n"
    "                                    vérifie l'intégrité (integrity_check de SQLite), les tables\n"
    "                                    et leurs colonnes, les index, les données dérivées (index de\n"
    "                                    recherche, sommes des graphiques, totaux des comptes : jugées\n"
    "                                    aux noms de leurs déclencheurs), le nombre de lignes de chaque\n"
    "                                    table, les transactions que le programme ne peut pas montrer,\n"
    "                                    les coches sans transaction, les rapprochements qui ne sont\n"
    "                                    plus équilibrés et les virements qui ne tiennent plus\n"
    "                                    --complet : recompte aussi les données dérivées ligne à ligne\n"
    "                                    (plus long sur un gros fichier)\n"
    "                                    --reparer : recompte comme --complet, ajoute les index et fait\n"
    "                                    ou refait les données dérivées qui manquent ou ne suivent plus,\n"
    "                                    délie ces virements (leurs transactions restent)\n"
    "  importer ANCIEN.mdb FICHIER       convertit un ancien fichier Access (Transactions.mdb) en un\n"
    "                                    nouveau fichier (l'ancien n'est pas modifié)\n"
    "  exporter [--tableur] [--annee AAAA] [--compte ID] FICHIER [SORTIE.csv]\n"
    "                                    écrit les transactions en CSV (UTF-8), sur la sortie standard\n"
    "                                    sans SORTIE ; sans --tableur : « , » et point décimal, textes\n"
    "                                    exacts, pour les programmes\n"
    "                                    --tableur : pour un tableur réglé en français : « ; », virgule\n"
    "                                    décimale, marque UTF-8, colonne « Montant signé » (retraits\n"
    "                                    négatifs) ; un texte qui commence par = + - @, une tabulation\n"
    "                                    ou un retour chariot est précédé d'une apostrophe, pour que le\n"
    "                                    tableur ne le prenne jamais pour une formule\n"
    "                                    --annee AAAA : les transactions de cette année seulement\n"
    "                                    --compte ID : celles de ce compte seulement\n"
    "                                    la dernière colonne, « Virement », nomme le compte de l'autre\n"
    "                                    côté d'un virement (vide pour une autre transaction)\n"
    "  chercher FICHIER [MOTS...] [...]  cherche dans toutes les transactions (voir chercher --help)\n"
    "  sauvegarder FICHIER               copie le fichier dans sauvegardes/ à côté de lui\n"
    "                                    (les 7 copies les plus récentes sont gardées)\n"
    "  restaurer COPIE FICHIER           remet une copie en place, après avoir copié le fichier actuel\n"
    "                                    dans sauvegardes/\n"
    "\n"
    "Comptes et catégories\n"
    "  comptes FICHIER                   liste les comptes : id, nom, nombre de transactions\n"
    "  categories FICHIER                liste les catégories : id, nom, nombre de transactions\n"
    "  compte ajouter FICHIER NOM        ajoute un compte et affiche son id\n"
    "  compte renommer FICHIER ID NOM    renomme un compte\n"
    "  compte supprimer FICHIER ID       supprime un compte qui n'a plus de transactions\n"
    "  compte rattacher FICHIER ANCIEN_ID NOUVEL_ID\n"
    "                                    rattache au compte NOUVEL_ID les transactions du compte\n"
    "                                    absent ANCIEN_ID (que la liste ne montre pas)\n"
    "  categorie ajouter FICHIER NOM     ajoute une catégorie et affiche son id\n"
    "  categorie renommer FICHIER ID NOM renomme une catégorie\n"
    "  categorie supprimer FICHIER ID    supprime une catégorie qu'aucune transaction n'utilise\n"
    "\n"
    "Virements entre comptes\n"
    "  virements FICHIER                 liste les virements : clés du retrait et du dépôt, date, montant,\n"
    "                                    compte de départ, compte d'arrivée, détails\n"
    "  virement lier FICHIER ID_RETRAIT ID_DEPOT\n"
    "                                    lie un retrait et un dépôt de même montant, sur deux comptes\n"
    "                                    différents, en un virement (les transactions ne changent pas)\n"
    "  virement delier FICHIER ID        défait le virement dont fait partie la transaction ID ; ses deux\n"
    "                                    transactions restent\n"
    "\n"
    "Règles de catégories (la première qui convient donne sa catégorie à une transaction sans catégorie)\n"
    "  regles FICHIER                    liste les règles dans leur ordre : n°, id, condition (contient\n"
    "                                    ou motif), texte, type, montants min et max, catégorie\n"
    "  regles ajouter FICHIER (--contient TEXTE | --motif MOTIF) --categorie ID [--type Dépôt|Retrait]\n"
    "                [--min MONTANT] [--max MONTANT]\n"
    "                                    ajoute une règle en dernier et affiche son id ; --contient :\n"
    "                                    les détails contiennent TEXTE (sans égard à la casse ni aux\n"
    "                                    accents) ; --motif : ils correspondent à l'expression régulière\n"
    "                                    MOTIF (sans égard à la casse) ; montants au point décimal,\n"
    "                                    bornes comprises\n"
    "  regles supprimer FICHIER ID       supprime la règle ID\n"
    "  regles appliquer FICHIER [--apercu]\n"
    "                                    donne leur catégorie aux transactions qui n'en ont pas (celles\n"
    "                                    qui en ont une ne changent jamais), en une écriture ; dit\n"
    "                                    combien chaque règle en a rempli (--apercu : rien n'est écrit)\n"
    "\n"
    "Opérations périodiques\n"
    "  periodiques FICHIER [--jusqua AAAA-MM-JJ]\n"
    "                                    liste les opérations périodiques et leurs occurrences dues\n"
    "                                    (jusqu'à aujourd'hui, ou jusqu'à la date donnée)\n"
    "  periodiques FICHIER --enregistrer [--jusqua AAAA-MM-JJ]\n"
    "                                    écrit les occurrences dues, chacune une seule fois ; refusé\n"
    "                                    tant que kesmar a le fichier ouvert (il les propose lui-même).\n"
    "                                    Par lots (1 000 au plus par opération), chacun en une\n"
    "                                    écriture ; un échec dit combien d'occurrences étaient déjà\n"
    "                                    écrites, et la relancer reprend sans double\n"
    "\n"
    "Relevés bancaires\n"
    "  releve FICHIER RELEVE --compte ID [--apercu] [--sans-categories] [réglages]\n"
    "                                    compare un relevé (OFX, QIF ou CSV) au compte ID et importe\n"
    "                                    ses lignes nouvelles, jamais un doublon (--apercu : rien\n"
    "                                    n'est écrit) ; une ligne par opération : ligne, date, type,\n"
    "                                    montant, état, détails, catégorie. Une ligne nouvelle reçoit\n"
    "                                    la catégorie d'une règle, ou celle que le registre propose\n"
    "                                    sûrement (--sans-categories : aucune) ; sinon la colonne\n"
    "                                    catégorie donne la meilleure idée et sa confiance\n"
    "                                    (« Épicerie (62 %) »), ou rien. Réglages (devinés sinon) :\n"
    "                                    --format ofx|qif|csv, --encodage utf-8|latin-1|windows-1252,\n"
    "                                    --compte-banque ID (OFX qui a plusieurs comptes),\n"
    "                                    --format-date AAAA-MM-JJ|JJ/MM/AAAA|JJ/MM/AA|JJ.MM.AAAA|MM/JJ/AAAA,\n"
    "                                    --decimale virgule|point, --separateur ';'|','|tab,\n"
    "                                    --entete oui|non, --col-date N, --col-montant N ou\n"
    "                                    --col-debit N --col-credit N, --col-details N[,N…]\n"
    "                                    (colonnes du CSV comptées à partir de 1)\n"
    "\n"
    "Rapprochement\n"
    "  rapprochement FICHIER --compte ID\n"
    "                                    liste les rapprochements du compte ID (date et solde du\n"
    "                                    relevé, fait le, équilibré ou pourquoi il ne l'est plus) et\n"
    "                                    la somme des transactions pointées pas encore rapprochées\n"
    "\n"
    "Budget\n"
    "  budgets FICHIER [--mois AAAA-MM]  le budget du mois (celui d'aujourd'hui sans --mois), tabulé :\n"
    "                                    catégorie, prévu, réalisé, reste, genre (dépense ou revenu),\n"
    "                                    puis les totaux ; montants avec un point. Réalisé d'une\n"
    "                                    dépense : retraits moins dépôts de la catégorie ; d'un revenu :\n"
    "                                    dépôts moins retraits\n"
    "  budget definir FICHIER ID_CATEGORIE|aucune MONTANT [--revenu] [--depuis AAAA-MM | --mois AAAA-MM]\n"
    "                                    le montant prévu chaque mois à partir de --depuis (ce mois-ci\n"
    "                                    sans option ; remplace ceux des mois suivants), ou pour le seul\n"
    "                                    mois --mois ; --revenu : un revenu attendu et non une dépense ;\n"
    "                                    aucune : les transactions sans catégorie\n"
    "  budget supprimer FICHIER ID_CATEGORIE|aucune [--mois AAAA-MM]\n"
    "                                    retire le budget de la catégorie, ou son seul montant propre\n"
    "                                    au mois --mois\n"
    "\n"
    "  --help                            affiche cette aide\n"
    "\n"
    "Un nom déjà pris (sans égard à la casse ni aux accents) ou vide est refusé.\n"
    "Code de sortie : 0 réussite, 1 refus ou problème trouvé, 2 commande mal écrite,\n"
    "3 fichier lu qui a arrêté son lecteur (il est peut-être endommagé ; rien n'est écrit).\n";

// L'aide d'une commande, tirée de kAide : ses lignes (synopsis, puis description et ses suites).
// Vide si la commande n'y figure pas. Une commande ajoutée à kAide a ainsi son « --help ».
QString aideCommande(const QString &cmd) {
    // Goes through kAide line by line with one piece of state, dedans, true while the lines belong
    // to the command asked for. Several entries may match: « compte » collects ajouter, renommer,
    // supprimer and rattacher, one after the other.
    QString aide;
    bool dedans = false;
    const QStringList lignes = QString::fromUtf8(kAide).split(u'\n');
    for (const QString &ligne : lignes) {
        // Six blanks or more mark a continuation: a further line of description, or the rest of a
        // long synopsis as under « regles ajouter ».
        const bool suite = ligne.startsWith(QLatin1String("      ")) && !ligne.trimmed().isEmpty();
        if (suite) {
            if (dedans) aide += QStringLiteral("  ") + ligne.trimmed() + u'\n';
            continue;
        }
        // Any line that is not a continuation closes the current entry, be it a blank line, a
        // section title or the next command.
        dedans = false;
        // Section titles start at the margin, commands at two blanks exactly.
        if (!ligne.startsWith(QLatin1String("  ")) || ligne.startsWith(QLatin1String("   "))) continue;
        const QString texte = ligne.mid(2);
        // The blank added after the name keeps « compte » from matching « comptes FICHIER ».
        if (texte != cmd && !texte.startsWith(cmd + u' ')) continue;
        dedans = true;
        // Le synopsis s'arrête aux deux blancs qui précèdent la description.
        const qsizetype blancs = texte.indexOf(QLatin1String("  "));
        // Without a double blank the whole line is synopsis, as for « verifier [--complet]
        // [--reparer] FICHIER », whose description begins on the next line.
        const QString synopsis = blancs < 0 ? texte : texte.left(blancs);
        aide += QStringLiteral("Usage : kesmar-base ") + synopsis + u'\n';
        if (blancs >= 0) aide += QStringLiteral("  ") + texte.mid(blancs).trimmed() + u'\n';
    }
    // An empty text tells executer that the command has no entry, and it goes on with the normal
    // handling.
    return aide;
}

// n counts the whole list, command name included: « compte ajouter FICHIER NOM » needs 4.
void exigerArguments(const QStringList &a, qsizetype n, const QString &usage) {
    if (a.size() != n) Refuser(QStringLiteral("Usage : kesmar-base %1").arg(usage), 2);
}

// Un compte ou une catégorie : les deux tables ont les mêmes commandes ; leurs règles sont
// celles du programme (comptes.h).
struct Genre {
    // Compared with the first word of the command line to choose between the two kinds.
    QString commande;     // « compte »
    // The column of the transactions that refers to this kind; lister counts on it.
    QString colonne;      // « idCompte »
    // Kept in lower case with its article; majuscule raises the first letter when a sentence
    // starts with it.
    QString le;           // « le compte »
    // Serves the agreement in messages: « supprimé » for an account, « supprimée » for a category.
    bool feminin = false;
    // The value handed to the shared functions, such as AjouterEntree or NomEntree, so they know
    // which of the two kinds to work on.
    GenreEntree genre;
};

// There is one object per kind, and the code tells them apart by address (&g == &kCompte). Pass a
// Genre by reference: with a copy these comparisons would be false, and the orphan count and «
// rattacher » would disappear.
const Genre kCompte{QStringLiteral("compte"), QStringLiteral("idCompte"), QStringLiteral("le compte"), false,
                    GenreEntree::Compte};
const Genre kCategorie{QStringLiteral("categorie"), QStringLiteral("idCategorie"), QStringLiteral("la catégorie"), true,
                       GenreEntree::Categorie};

// The text is taken by value, so the caller's label stays unchanged. The test on emptiness
// protects the access to the first character.
QString majuscule(QString s) {
    if (!s.isEmpty()) s[0] = s[0].toUpper();
    return s;
}

// Bounds the id to 32 bits but accepts zero and negative numbers; whether an entry has that id is
// settled later, against the file. « 12 » passes, « 12a » and 3000000000 are refused with code 2.
std::int64_t idValide(const QString &texte) {
    bool ok = false;
    const qlonglong id = texte.trimmed().toLongLong(&ok);
    if (!ok || id < std::numeric_limits<std::int32_t>::min() || id > std::numeric_limits<std::int32_t>::max())
        Refuser(QStringLiteral("« %1 » n'est pas un id (un nombre entier).").arg(texte), 2);
    return id;
}

int ajouter(const Genre &g, const QString &chemin, const QString &nomBrut, QTextStream &sortie) {
    // Called for its refusal alone: the result is dropped, and AjouterEntree receives the name as
    // it was typed.
    NomValide(nomBrut);  // un nom vide est refusé avant même d'ouvrir le fichier
    auto bd = OuvrirFichier(chemin);
    // The id is written alone on its line, so a script can take it as it stands for a later
    // command.
    sortie << AjouterEntree(*bd, g.genre, nomBrut) << Qt::endl;
    return 0;
}

int renommer(const Genre &g, const QString &chemin, const QString &idTexte, const QString &nomBrut, QTextStream &sortie) {
    // Both the id and the name are checked before the file is opened, so an input error does not
    // depend on the state of the file.
    const std::int64_t id = idValide(idTexte);
    const QString nom = NomValide(nomBrut);
    auto bd = OuvrirFichier(chemin);
    // RenommerEntree gives back the former name, which could no longer be read from the file
    // afterwards.
    const QString ancien = RenommerEntree(*bd, g.genre, id, nom);
    // The two names come last and in one call, so a marker such as « %4 » inside the old name is
    // not replaced by the new one.
    sortie << QStringLiteral("%1 %2 « %3 » s'appelle maintenant « %4 ».").arg(majuscule(g.le)).arg(id).arg(ancien, nom)
           << Qt::endl;
    return 0;
}

int supprimer(const Genre &g, const QString &chemin, const QString &idTexte, QTextStream &sortie) {
    const std::int64_t id = idValide(idTexte);
    auto bd = OuvrirFichier(chemin);
    // The name has to be read before the deletion; the message below needs it once the entry is
    // gone.
    const QString nom = NomEntree(*bd, g.genre, id);
    // A refusal leaves by exception, so the success message is not reached unless the deletion
    // went through.
    SupprimerEntree(*bd, g.genre, id);
    sortie << QStringLiteral("%1 %2 « %3 » est supprimé%4.")
                  .arg(majuscule(g.le))
                  .arg(id)
                  .arg(nom, g.feminin ? QStringLiteral("e") : QString())
           << Qt::endl;
    return 0;
}

// Les transactions d'un compte absent rattachées à un compte existant.
int rattacher(const QString &chemin, const QString &ancienTexte, const QString &nouveauTexte, QTextStream &sortie) {
    // The old id refers to an account that no longer exists, so only its form can be checked here.
    // The list shows such transactions as a count, under « D'un compte inexistant ».
    const std::int64_t ancien = idValide(ancienTexte);
    const std::int64_t nouveau = idValide(nouveauTexte);
    auto bd = OuvrirFichier(chemin);
    // The old id goes in as a Valeur, the new one as a plain number; the function returns how many
    // transactions it moved.
    const std::int64_t n = RattacherTransactions(*bd, Valeur(ancien), nouveau);
    sortie << QStringLiteral("%1 du compte absent n° %2 rattachée%3 au compte %4 « %5 ».")
                  .arg(n > 1 ? QStringLiteral("%1 transactions").arg(n) : QStringLiteral("1 transaction"))
                  .arg(ancien)
                  .arg(n > 1 ? QStringLiteral("s") : QString())
                  .arg(nouveau)
                  .arg(NomEntree(*bd, GenreEntree::Compte, nouveau))
           << Qt::endl;
    return 0;
}

// Lists the entries with their counts, then accounts for the transactions that no listed entry
// covers. Counts are read once for the whole column and matched to the entries in memory.
int lister(const Genre &g, const QString &chemin, QTextStream &sortie) {
    auto bd = OuvrirFichier(chemin);
    // L'ordre du programme : celui de ses sélecteurs.
    const auto entrees = g.genre == GenreEntree::Compte ? bd->LireComptes() : bd->LireCategories();
    std::map<std::int64_t, std::int64_t> nb;
    std::int64_t sans = 0, orphelines = 0;
    // One pass fills the map, from id to number of transactions, and sets sans to the number of
    // rows without a value in that column.
    nb = TransactionsParValeur(bd->base(), g.colonne, sans);
    sortie << QStringLiteral("id\tnom\ttransactions") << Qt::endl;
    for (const Entree &e : entrees) {
        // An entry no transaction uses is missing from the map; reading it with [] creates it at
        // 0, which is the number to show.
        sortie << e.id << u'\t' << e.nom << u'\t' << nb[e.id] << Qt::endl;
        // Each listed entry leaves the map, so that what remains after the loop belongs to ids
        // without an entry.
        nb.erase(e.id);
    }
    // With counts 1:5, 2:3, 9:4 and accounts 1 and 2, the map still holds 9:4 here and orphelines
    // becomes 4.
    for (const auto &[id, n] : nb) orphelines += n;
    // Both uses below are guarded by a count above zero, so the singular form stands for exactly
    // one.
    const auto combien = [](std::int64_t n) {
        return n > 1 ? QStringLiteral("%1 transactions").arg(n) : QStringLiteral("1 transaction");
    };
    // For a category, having no value is an ordinary state and gets its own line.
    if (&g == &kCategorie && sans > 0) sortie << QStringLiteral("Sans catégorie : %1.").arg(combien(sans)) << Qt::endl;
    // For an account, a missing value and an id without an account come to the same thing: the
    // transaction belongs to no listed account, so the two numbers are added.
    if (&g == &kCompte && orphelines + sans > 0)
        sortie << QStringLiteral("D'un compte inexistant : %1 (la liste ne les montre pas).").arg(combien(orphelines + sans))
               << Qt::endl;
    return 0;
}

int sauvegarder(const QString &chemin, QTextStream &sortie) {
    // Tested first to give a plain sentence; isFile also refuses a folder.
    if (!QFileInfo(chemin).isFile()) Refuser(QStringLiteral("Le fichier « %1 » n'existe pas.").arg(chemin));
    // The copy is made before any rotation. If it fails, the exception leaves the function and no
    // older copy is removed.
    const QString copie = Sauvegarder(chemin, QDate::currentDate(), false);
    sortie << QStringLiteral("Copie faite : « %1 ».").arg(copie) << Qt::endl;
    // Rotation is told which copy was just made, and returns the ones it removed so that each is
    // named to the user.
    for (const QString &retiree : FaireRotation(chemin, copie))
        sortie << QStringLiteral("Copie ancienne retirée : « %1 ».").arg(retiree) << Qt::endl;
    return 0;
}

// Copie octet pour octet, sans écraser (pour garder un fichier que SQLite ne lit plus).
void copierBrut(const QString &source, const QString &destination) {
    // Used by restaurer for a file SQLite cannot read. The bytes go to a provisional file, which
    // takes the final name once complete, so a half-written copy does not appear under that name.
    QFile entree(source);
    if (!entree.open(QIODevice::ReadOnly))
        Refuser(QStringLiteral("Le fichier « %1 » ne peut pas être lu : %2.").arg(source, entree.errorString()));
    // The process id goes into the provisional path, to keep two runs at the same time from
    // writing to one file.
    const QString provisoire = CheminProvisoire(destination, ::getpid());
    // A run that was cut short may have left a file under this name, since process ids are used
    // again.
    QFile::remove(provisoire);
    try {
        // The file is created here first; QFile then opens the existing one and fills it.
        CreerFichierPrive(provisoire);
        QFile sortie(provisoire);
        // The steps depend on their order: a short write shows up against the size of the source,
        // flush hands Qt's buffer to the system, and fsync then waits for the disk. An fsync
        // before the flush would miss the bytes still in the buffer. The source is read whole into
        // memory.
        if (!sortie.open(QIODevice::WriteOnly) || sortie.write(entree.readAll()) != entree.size() || !sortie.flush() ||
            ::fsync(sortie.handle()) != 0)
            Refuser(QStringLiteral("La copie de « %1 » n'a pas pu être écrite.").arg(source));
        // Closed before publication, so nothing more can be written once the file has its final
        // name.
        sortie.close();
        PublierFichier(provisoire, destination);
    } catch (...) {
        // Whatever the failure, the provisional file is removed and the same exception goes on to
        // the caller.
        QFile::remove(provisoire);
        throw;
    }
}

// Une étape trouvée occupée se refait après une courte pause, comme le veut sqlite3_backup_step
// (sans pause, les attentes permises passeraient en un instant).
void copierEnLigne(CopieEnLigne &c) {
    // For sqlite3_backup_step, -1 asks for all the remaining pages at once. The loop goes round
    // again when a step has not finished the copy, and pauses only if waits were counted.
    while (!c.Etape(-1))
        if (c.attentes() > 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

// Checks the copy, keeps the present file, then replaces it, in that order: until the present file
// is kept, a failure leaves it in place. The way it is replaced depends on whether SQLite can
// still read it.
int restaurer(const QString &copie, const QString &chemin, QTextStream &sortie) {
    if (!QFileInfo(copie).isFile()) Refuser(QStringLiteral("La copie « %1 » n'existe pas.").arg(copie));
    // Canonical paths resolve symbolic links, so one file reached by two names is recognised. A
    // missing target has an empty canonical path, hence the test that it exists.
    if (QFileInfo::exists(chemin) && QFileInfo(copie).canonicalFilePath() == QFileInfo(chemin).canonicalFilePath())
        Refuser(QStringLiteral("La copie et le fichier à remplacer sont le même fichier."));
    // La copie doit être un fichier de données sain, sinon rien n'est touché.
    {
        // The block closes this connection before any copying starts.
        auto bd = OuvrirFichier(copie);
        // As with SQLite's integrity_check, a sound file answers with « ok »; an empty answer is
        // treated as damage.
        const QStringList verdict = LireIntegrite(bd->base(), true);
        if (verdict.isEmpty() || verdict.front() != QLatin1String("ok"))
            Refuser(QStringLiteral("La copie « %1 » est endommagée : elle n'est pas remise en place.").arg(copie));
    }
    // With nothing in place there is nothing to keep, and the copy is written directly to its
    // destination.
    if (!QFileInfo::exists(chemin)) {
        CopieEnLigne c(copie, chemin);
        copierEnLigne(c);
        sortie << QStringLiteral("« %1 » est remis en place dans « %2 ».").arg(copie, chemin) << Qt::endl;
        return 0;
    }
    // Le fichier actuel est gardé d'abord, même s'il est trop endommagé pour SQLite.
    bool lisible = true;
    // The path of the kept copy, set by one of two routes: Sauvegarder when the file can be read,
    // copierBrut otherwise.
    QString garde;
    try {
        // Comes before the copy, so that what is kept is the file without its interrupted write.
        AnnulerEcritureInachevee(chemin);
        garde = Sauvegarder(chemin, QDate::currentDate(), false);
    } catch (const ErreurBD &e) {
        // Seul un fichier que SQLite ne sait pas lire est gardé octet pour octet ; un fichier
        // occupé, en lecture seule ou un disque en faute arrête tout, rien n'est touché.
        const int code = e.code() & 0xff;
        // Extended SQLite codes hold the primary code in their low byte: SQLITE_CORRUPT_VTAB is
        // 267, and 267 & 0xff gives 11, SQLITE_CORRUPT. Comparing the full code would miss such
        // variants and rethrow.
        if (code != SQLITE_NOTADB && code != SQLITE_CORRUPT) throw;
        lisible = false;
    }
    if (!lisible) {
        // Sauvegarder did not finish, so the folder and the name of the next copy are prepared
        // here before the raw copy.
        PreparerDossierSauvegardes(chemin);
        garde = ProchaineSauvegarde(chemin, QDate::currentDate());
        copierBrut(chemin, garde);
    }
    // Said before the replacement, so that the user knows where the former file is even if the
    // next step fails.
    sortie << QStringLiteral("Le fichier actuel est gardé dans « %1 ».").arg(garde) << Qt::endl;
    if (lisible) {
        // Copie en ligne dans le fichier lui-même : un programme qui l'a ouvert voit le nouveau contenu.
        CopierBaseVers(copie, chemin);
    } else {
        // A damaged file cannot receive an online copy, so a new file is built beside it and then
        // takes its place by renaming. The path derives from chemin because rename does not work
        // across file systems.
        const QString provisoire = CheminProvisoire(chemin, ::getpid()) + QStringLiteral(".db");
        // Clears what an interrupted run may have left under this name before the copy starts.
        RetirerFichierBase(provisoire);
        {
            // The inner block ends the copy and releases its files before the rename below.
            CopieEnLigne c(copie, provisoire);
            copierEnLigne(c);
        }
        // On POSIX systems rename replaces the target in one step: another program sees the old
        // file or the new one, not a mixture. encodeName gives the path in the form the system
        // call expects.
        if (::rename(QFile::encodeName(provisoire).constData(), QFile::encodeName(chemin).constData()) != 0) {
            // The damaged file is still in place at this point; only the provisional one is
            // removed, and the kept copy named above remains.
            RetirerFichierBase(provisoire);
            Refuser(QStringLiteral("« %1 » n'a pas pu être remplacé.").arg(chemin));
        }
    }
    sortie << QStringLiteral("« %1 » est remis en place dans « %2 ».").arg(copie, chemin) << Qt::endl;
    return 0;
}

// ---------------------------------------------------------------- commandes qui écrivent

// Les commandes qui modifient un fichier de données existant. Elles prennent le verrou du
// registre, celui que kesmar tient tant qu'il a le fichier ouvert : pendant ce temps elles
// refusent, et deux programmes n'écrivent jamais les mêmes chiffres chacun de son côté.
// Les commandes qui lisent, et celles qui créent un fichier neuf (creer, exemple), n'en ont
// pas besoin.
const CommandeEcrivante kCommandesEcrivantes[] = {
    {.debut = {QStringLiteral("compte"), QStringLiteral("ajouter")}, .rang = 0,
     .exemple = {QStringLiteral("compte"), QStringLiteral("ajouter"), QStringLiteral("F"), QStringLiteral("Épargne")}},
    {.debut = {QStringLiteral("compte"), QStringLiteral("renommer")}, .rang = 0,
     .exemple = {QStringLiteral("compte"), QStringLiteral("renommer"), QStringLiteral("F"), QStringLiteral("1"),
                 QStringLiteral("Courant")}},
    {.debut = {QStringLiteral("compte"), QStringLiteral("supprimer")}, .rang = 0,
     .exemple = {QStringLiteral("compte"), QStringLiteral("supprimer"), QStringLiteral("F"), QStringLiteral("2")}},
    {.debut = {QStringLiteral("compte"), QStringLiteral("rattacher")}, .rang = 0,
     .exemple = {QStringLiteral("compte"), QStringLiteral("rattacher"), QStringLiteral("F"), QStringLiteral("ORPHELIN"),
                 QStringLiteral("1")}},
    {.debut = {QStringLiteral("categorie"), QStringLiteral("ajouter")}, .rang = 0,
     .exemple = {QStringLiteral("categorie"), QStringLiteral("ajouter"), QStringLiteral("F"), QStringLiteral("Loisirs")}},
    {.debut = {QStringLiteral("categorie"), QStringLiteral("renommer")}, .rang = 0,
     .exemple = {QStringLiteral("categorie"), QStringLiteral("renommer"), QStringLiteral("F"), QStringLiteral("1"),
                 QStringLiteral("Courses")}},
    {.debut = {QStringLiteral("categorie"), QStringLiteral("supprimer")}, .rang = 0,
     .exemple = {QStringLiteral("categorie"), QStringLiteral("supprimer"), QStringLiteral("F"), QStringLiteral("1")}},
    // VRETRAIT et VDEPOT : un retrait et un dépôt de même montant sur les comptes 1 et 2 ; VLIE :
    // une moitié de virement.
    {.debut = {QStringLiteral("virement"), QStringLiteral("lier")}, .rang = 0,
     .exemple = {QStringLiteral("virement"), QStringLiteral("lier"), QStringLiteral("F"), QStringLiteral("VRETRAIT"),
                 QStringLiteral("VDEPOT")}},
    {.debut = {QStringLiteral("virement"), QStringLiteral("delier")}, .rang = 0,
     .exemple = {QStringLiteral("virement"), QStringLiteral("delier"), QStringLiteral("F"), QStringLiteral("VLIE")}},
    // importer ANCIEN.mdb FICHIER : la cible.
    {.debut = {QStringLiteral("importer")}, .rang = 1,
     .exemple = {QStringLiteral("importer"), QStringLiteral("ANCIEN"), QStringLiteral("F")}},
    // restaurer COPIE FICHIER : le fichier remplacé.
    {.debut = {QStringLiteral("restaurer")}, .rang = 1,
     .exemple = {QStringLiteral("restaurer"), QStringLiteral("COPIE"), QStringLiteral("F")}},
    {.debut = {QStringLiteral("verifier")}, .option = QStringLiteral("--reparer"), .rang = 0,
     .exemple = {QStringLiteral("verifier"), QStringLiteral("--reparer"), QStringLiteral("F")}},
    {.debut = {QStringLiteral("periodiques")}, .option = QStringLiteral("--enregistrer"), .rang = 0,
     .exemple = {QStringLiteral("periodiques"), QStringLiteral("F"), QStringLiteral("--enregistrer")}},
    // releve FICHIER RELEVE : le registre.
    {.debut = {QStringLiteral("releve")}, .rang = 0, .sauf = QStringLiteral("--apercu"),
     .exemple = {QStringLiteral("releve"), QStringLiteral("F"), QStringLiteral("RELEVE"), QStringLiteral("--compte"),
                 QStringLiteral("1")}},
    {.debut = {QStringLiteral("regles"), QStringLiteral("ajouter")}, .rang = 0,
     .exemple = {QStringLiteral("regles"), QStringLiteral("ajouter"), QStringLiteral("F"), QStringLiteral("--contient"),
                 QStringLiteral("EDF"), QStringLiteral("--categorie"), QStringLiteral("1")}},
    // REGLE : l'id d'une règle de catégorie du registre.
    {.debut = {QStringLiteral("regles"), QStringLiteral("supprimer")}, .rang = 0,
     .exemple = {QStringLiteral("regles"), QStringLiteral("supprimer"), QStringLiteral("F"), QStringLiteral("REGLE")}},
    {.debut = {QStringLiteral("regles"), QStringLiteral("appliquer")}, .rang = 0, .sauf = QStringLiteral("--apercu"),
     .exemple = {QStringLiteral("regles"), QStringLiteral("appliquer"), QStringLiteral("F")}},
    {.debut = {QStringLiteral("budget"), QStringLiteral("definir")}, .rang = 0,
     .exemple = {QStringLiteral("budget"), QStringLiteral("definir"), QStringLiteral("F"), QStringLiteral("1"),
                 QStringLiteral("450")}},
    {.debut = {QStringLiteral("budget"), QStringLiteral("supprimer")}, .rang = 0,
     .exemple = {QStringLiteral("budget"), QStringLiteral("supprimer"), QStringLiteral("F"), QStringLiteral("BUDGET")}},
};

// Prend le verrou du fichier que la commande écrit ; Refus si kesmar l'a ouvert. Le verrou
// est tenu jusqu'à la fin de la commande.
std::unique_ptr<VerrouRegistre> verrouillerSiEcriture(const QStringList &a) {
    // FichierEcrit decides from the command line alone. An empty answer means that no lock is to
    // be taken: the command reads, creates a new file, or lacks its file argument.
    const QString fichier = FichierEcrit(a);
    if (fichier.isEmpty()) return nullptr;
    // Held through a unique_ptr so that ownership can pass to executer, which keeps it for the
    // length of the command.
    auto verrou = std::make_unique<VerrouRegistre>(fichier);
    const QString nom = QFileInfo(fichier).fileName();
    // Une autre commande de l'outil finit vite : on l'attend un peu ; kesmar, lui, reste ouvert.
    auto etat = verrou->Prendre();
    // The second try, with a time limit, is for another run of the tool alone. If kesmar holds the
    // lock, waiting would serve no purpose and the refusal comes at once.
    if (etat == VerrouRegistre::Etat::Outil) etat = verrou->Prendre(2000);
    // The refusing cases have no break because Refuser does not return; otherwise Programme would
    // run on into the message meant for Outil.
    switch (etat) {
    case VerrouRegistre::Etat::Pris: return verrou;
    case VerrouRegistre::Etat::Programme:
        Refuser(QStringLiteral("« %1 » est ouvert dans kesmar ; rien n'a été écrit.").arg(nom));
    case VerrouRegistre::Etat::Outil:
        Refuser(QStringLiteral("« %1 » est en cours de modification par une autre commande de kesmar-base ; "
                               "rien n'a été écrit.")
                    .arg(nom));
    // Leads to the refusal below the switch. A command that writes does not go on without a lock,
    // whereas main.cpp opens its window in that same state.
    case VerrouRegistre::Etat::Impossible: break;
    }
    Refuser(QStringLiteral("Le verrou de « %1 » ne peut pas être créé dans « %2 » ; rien n'a été écrit.")
                .arg(nom, QFileInfo(verrou->chemin()).absolutePath()));
}

// Finds the command by comparing its first word in turn. Each branch checks its own arguments and
// returns an exit code; refusals leave by exception and become codes in Executer. Order matters at
// the top: help comes first, then the lock, then the commands that may write.
int executer(const QStringList &a, QTextStream &sortie, QTextStream &erreurs) {
    // Called with nothing, the tool sends its help to the error stream with code 2. Asked for by
    // --help, the same text goes to the normal output with code 0.
    if (a.isEmpty()) {
        erreurs << kAide;
        return 2;
    }
    const QString cmd = a[0];
    // « COMMANDE … --help » : l'usage de cette commande, pour toutes les commandes de l'aide.
    // Avant le verrou : demander l'aide n'écrit rien. « chercher » a sa propre aide, qui
    // détaille ses options.
    if (cmd == QLatin1String("chercher")) return Chercher(a.mid(1), sortie);
    // The first word is left out of the search: « --help » given as the command itself asks for
    // the general help, further down.
    if (a.mid(1).contains(QStringLiteral("--help")) || a.mid(1).contains(QStringLiteral("-h"))) {
        const QString aide = aideCommande(cmd);
        // A command without an entry in kAide is not answered here; it goes on, and an unknown one
        // ends in the refusal on the last line.
        if (!aide.isEmpty()) {
            sortie << aide;
            return 0;
        }
    }
    // The variable is not read again, but its lifetime matters: the lock goes when it is
    // destroyed, on return or on exception. Moved into an inner block, it would let kesmar open
    // the file during the command.
    const auto verrou = verrouillerSiEcriture(a);
    if (cmd == QLatin1String("--help") || cmd == QLatin1String("-h") || cmd == QLatin1String("aide")) {
        sortie << kAide;
        return 0;
    }
    if (cmd == QLatin1String("creer")) {
        exigerArguments(a, 2, QStringLiteral("creer FICHIER"));
        // An existing file is refused before CreerBase is called. « creer » takes no lock, since
        // the file it writes is new.
        if (QFileInfo::exists(a[1]))
            Refuser(QStringLiteral("Le fichier « %1 » existe déjà : il n'est pas modifié.").arg(a[1]));
        CreerBase(a[1]);
        sortie << QStringLiteral("Fichier « %1 » créé.").arg(a[1]) << Qt::endl;
        return 0;
    }
    if (cmd == QLatin1String("exemple")) {
        exigerArguments(a, 2, QStringLiteral("exemple FICHIER"));
        const int n = CreerExemple(a[1]);
        sortie << QStringLiteral("Fichier d'exemple « %1 » créé : 3 comptes, 6 catégories, %2 transactions.").arg(a[1]).arg(n)
               << Qt::endl;
        return 0;
    }
    if (cmd == QLatin1String("verifier")) {
        // The two options may stand before or after the file; once they are out, one argument must
        // remain. An unknown option next to the file makes two, and is refused.
        QStringList reste = a.mid(1);
        const bool reparer = reste.removeAll(QStringLiteral("--reparer")) > 0;
        const bool complet = reste.removeAll(QStringLiteral("--complet")) > 0;
        if (reste.size() != 1) Refuser(QStringLiteral("Usage : kesmar-base verifier [--complet] [--reparer] FICHIER"), 2);
        // Verifier writes its findings as it goes and returns how many problems it counted; the
        // branch turns that number into an exit code.
        const int problemes = Verifier(reste[0], reparer, complet, sortie);
        if (problemes == 0) {
            sortie << QStringLiteral("Aucun problème.") << Qt::endl;
            return 0;
        }
        // Problems found are reported as a refusal without the code 2 of a badly written command,
        // so a script can tell the two apart.
        Refuser(QStringLiteral("Le fichier « %1 » a %2 (détail ci-dessus).")
                    .arg(reste[0], problemes > 1 ? QStringLiteral("%1 problèmes").arg(problemes) : QStringLiteral("1 problème")));
    }
    if (cmd == QLatin1String("comptes") || cmd == QLatin1String("categories")) {
        exigerArguments(a, 2, cmd + QStringLiteral(" FICHIER"));
        // Both choices are objects with names, so the conditional yields a reference to one of
        // them, and lister can still compare addresses.
        return lister(cmd == QLatin1String("comptes") ? kCompte : kCategorie, a[1], sortie);
    }
    if (cmd == kCompte.commande || cmd == kCategorie.commande) {
        // The reference must stay one: a plain Genre here would be a copy, and the test for «
        // rattacher » below would fail for accounts too.
        const Genre &g = cmd == kCompte.commande ? kCompte : kCategorie;
        // With no second word the action is empty, matches none of the branches and leads to the
        // usage line.
        const QString action = a.size() >= 2 ? a[1] : QString();
        if (action == QLatin1String("ajouter")) {
            exigerArguments(a, 4, cmd + QStringLiteral(" ajouter FICHIER NOM"));
            return ajouter(g, a[2], a[3], sortie);
        }
        if (action == QLatin1String("renommer")) {
            exigerArguments(a, 5, cmd + QStringLiteral(" renommer FICHIER ID NOM"));
            return renommer(g, a[2], a[3], a[4], sortie);
        }
        if (action == QLatin1String("supprimer")) {
            exigerArguments(a, 4, cmd + QStringLiteral(" supprimer FICHIER ID"));
            return supprimer(g, a[2], a[3], sortie);
        }
        // Reserved for accounts. « categorie rattacher » falls through to the usage line, which
        // leaves that word out.
        if (action == QLatin1String("rattacher") && &g == &kCompte) {
            exigerArguments(a, 5, QStringLiteral("compte rattacher FICHIER ANCIEN_ID NOUVEL_ID"));
            return rattacher(a[2], a[3], a[4], sortie);
        }
        // Reached for a missing or unknown action; the usage names the actions that this kind
        // accepts.
        Refuser(QStringLiteral("Usage : kesmar-base %1 ajouter|renommer|supprimer%2 FICHIER ...")
                    .arg(cmd, &g == &kCompte ? QStringLiteral("|rattacher") : QString()),
                2);
    }
    // Pay attention to what each function is given: most commands get the list without their own
    // name, whereas « releve » and its reading mode below get the whole of it.
    if (cmd == QLatin1String("exporter")) return Exporter(a.mid(1), sortie);
    if (cmd == QLatin1String("sauvegarder")) {
        exigerArguments(a, 2, QStringLiteral("sauvegarder FICHIER"));
        return sauvegarder(a[1], sortie);
    }
    if (cmd == QLatin1String("restaurer")) {
        exigerArguments(a, 3, QStringLiteral("restaurer COPIE FICHIER"));
        // The order is the source first, then the file to replace. The lock taken above is on the
        // second, through rank 1 in the table.
        return restaurer(a[1], a[2], sortie);
    }
    if (cmd == QLatin1String("releve")) return CommandeReleve(a, sortie);
    // Mode caché : l'outil lit un relevé pour un parent (le programme, ou lui-même).
    if (cmd == QLatin1String("--lire-releve")) return ServirLectureReleve(a, sortie);
    if (cmd == QLatin1String("importer")) {
        exigerArguments(a, 3, QStringLiteral("importer ANCIEN.mdb FICHIER"));
        // The only command of this function that is also given the error stream.
        return Importer(a[1], a[2], sortie, erreurs);
    }
    if (cmd == QLatin1String("periodiques")) return CommandePeriodiques(a.mid(1), sortie);
    if (cmd == QLatin1String("rapprochement")) return CommandeRapprochement(a.mid(1), sortie);
    if (cmd == QLatin1String("regles")) return CommandeRegles(a.mid(1), sortie);
    if (cmd == QLatin1String("budgets")) return CommandeBudgets(a.mid(1), sortie);
    if (cmd == QLatin1String("budget")) return CommandeBudget(a.mid(1), sortie);
    if (cmd == QLatin1String("virement")) return CommandeVirement(a.mid(1), sortie);
    if (cmd == QLatin1String("virements")) return CommandeVirements(a.mid(1), sortie);
    // A new command needs its branch above this line, its entry in kAide for --help and, if it
    // modifies an existing file, its row in kCommandesEcrivantes; without that row it would write
    // without the lock.
    Refuser(QStringLiteral("Commande inconnue « %1 » (voir kesmar-base --help).").arg(cmd), 2);
}

}  // namespace

// Rebuilds the command as it is typed, with the option that makes it write when there is one: «
// compte ajouter », « verifier --reparer ».
QString CommandeEcrivante::nom() const {
    return (debut + (option.isEmpty() ? QStringList() : QStringList{option})).join(u' ');
}

// The span points at the table itself, which lives as long as the program, so callers may keep it.
std::span<const CommandeEcrivante> CommandesEcrivantes() { return kCommandesEcrivantes; }

// Looks for the row whose first words match, then decides whether this form of the command writes,
// and to which file. No two rows begin with the same words, so the first match settles the answer.
QString FichierEcrit(const QStringList &a) {
    for (const CommandeEcrivante &c : kCommandesEcrivantes) {
        // The size is compared first because mid() on a shorter list simply returns what there is.
        // Whole words are compared: « comptes F » does not match « compte ajouter ».
        if (a.size() < c.debut.size() || a.mid(0, c.debut.size()) != c.debut) continue;
        const QStringList reste = a.mid(c.debut.size());
        // Some commands write only with their option: « periodiques F » reads, « periodiques F
        // --enregistrer » writes.
        if (!c.option.isEmpty() && !reste.contains(c.option)) return QString();
        // The reverse case: « regles appliquer F --apercu » writes nothing and can run while
        // kesmar has the file open.
        if (!c.sauf.isEmpty() && reste.contains(c.sauf)) return QString();
        QStringList arguments;
        for (const QString &x : reste)
            if (!x.startsWith(QLatin1String("--"))) arguments << x;
        // The rank counts from 0 after the command words. « restaurer COPIE F » leaves COPIE and
        // F, and rank 1 gives F; « verifier --reparer F » leaves F alone, at rank 0. When the
        // argument is missing the answer is empty, no lock is taken, and the command itself then
        // refuses its usage.
        return c.rang < arguments.size() ? arguments[c.rang] : QString();
    }
    return QString();
}

// The one place where exceptions become a message and an exit code. The lock is local to executer,
// so it has already been released when a handler below runs.
int Executer(const QStringList &arguments, QTextStream &sortie, QTextStream &erreurs) {
    try {
        return executer(arguments, sortie, erreurs);
    } catch (const ErreurCommande &c) {
        // The normal output is flushed before the error is written, in each handler, so that on a
        // shared terminal the message comes after the lines it refers to.
        sortie.flush();
        erreurs << c.phrase << Qt::endl;
        // This is the one exception that carries its own code, such as the 2 given to Refuser for
        // a badly written command; the handlers below return 1.
        return c.code;
    } catch (const Refus &r) {
        sortie.flush();
        // A refusal marked complete is already a full sentence and is shown as it is; another is
        // only the reason, and is set between « Échec : » and a full stop.
        erreurs << (r.complete() ? r.phrase() : QStringLiteral("Échec : %1.").arg(r.phrase())) << Qt::endl;
        return 1;
    } catch (const ErreurBD &e) {
        sortie.flush();
        // SQLite errors go through ExpliquerErreur for their wording, so this handler has to come
        // before the general one, which would show what() as it stands.
        erreurs << QStringLiteral("Échec : %1.").arg(ExpliquerErreur(e)) << Qt::endl;
        return 1;
    } catch (const std::exception &e) {
        sortie.flush();
        // what() gives raw bytes, read here in the system's encoding.
        erreurs << QStringLiteral("Échec : %1.").arg(QString::fromLocal8Bit(e.what())) << Qt::endl;
        return 1;
    }
}

}  // namespace kesmar::outil
