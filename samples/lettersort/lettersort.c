/* lettersort: reads ten letters, shows them, and sorts them in descending
 * order with a bubble sort, printing the array after every pass. */
#include <stdio.h>

#define LETTERS 10

static void print_letters(const signed char *letter)
{
    int k;
    for (k = 0; k < LETTERS; k++)
        printf("%c ", letter[k]);
    printf("\n");
}

int main(void)
{
    signed char letter[LETTERS];
    signed char tmp;
    int i, j, k;

    i = 0;
    while (i < LETTERS) {
        printf("アルファベットを入力してください [%d] ", i);
        letter[i] = 0;
        do {
            /* Without this the refused 0 left by a failed read would ask
             * again for ever once input has ended. */
            if (scanf("%c", (char *)&letter[i]) != 1) {
                printf("\n");
                printf("入力が終了しました。\n");
                return 1;
            }
        } while (letter[i] == '\n');
        printf("\n");
        /* Signed compare: bytes of 0x80 and above are refused too. */
        if (letter[i] < 'A' || letter[i] > 'z')
            continue;
        i++;
    }

    printf("---<入力結果表示>---\n");
    print_letters(letter);

    printf("---<lettersort結果表示>---\n");
    for (j = 0; j < LETTERS - 1; j++) {
        for (k = 0; k < LETTERS - 1; k++) {
            if (letter[k] <= letter[k + 1]) {
                tmp = letter[k];
                letter[k] = letter[k + 1];
                letter[k + 1] = tmp;
            }
        }
        print_letters(letter);
    }
    return 0;
}
